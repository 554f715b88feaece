// The manifest thread: builds the AppManifest on a thread of its own with an 8 MiB stack.
#pragma once

#include <cstddef>
#include <functional>

#include "manifest/asset_table.h"
#include "trellis/manifest.h"

namespace quarmo {

inline constexpr std::size_t MANIFEST_THREAD_STACK_SIZE = 8'388'608;

// The thread's name (32 characters). Linux keeps only the first 15 bytes of a thread's name,
// so that prefix is what the system shows.
inline constexpr const char* MANIFEST_THREAD_NAME = "create trellis generated context";

inline constexpr const char* MSG_MANIFEST_THREAD_FAILED = "unable to create thread with 8MiB stack";
extern const char* const MSG_MANIFEST_FAILED;  // one line of 55 bytes, line feed included

using ManifestBuildFn = std::function<trellis::AppManifest(AssetTable)>;

// Runs `build` (build_app_manifest by default) on the manifest thread, joins it and returns
// the manifest. Every failure here is fatal and ends the process with status 101: the thread
// cannot be created or joined, or `build` throws (its own report first, then
// MSG_MANIFEST_FAILED). A failed allocation in `build` aborts the process instead.
trellis::AppManifest build_on_manifest_thread(AssetTable assets, ManifestBuildFn build = {});

}  // namespace quarmo
