// The ten permission manifests of the shell's core plug-ins.
#pragma once

#include <map>
#include <string>

#include "trellis/manifest.h"

namespace quarmo {

std::map<std::string, trellis::PermissionManifest> build_permission_manifests();

}  // namespace quarmo
