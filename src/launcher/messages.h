// The launcher's fixed texts, names and timings.
//
// The four shown messages are Traditional Chinese, UTF-8, with full-width punctuation; their
// byte lengths are checked below so that an edit that changes a character is caught at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace quarmo {

using namespace std::chrono_literals;

// ---- window labels ------------------------------------------------------------------------

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view SPLASH_WINDOW_LABEL = "splash";

// ---- the backend in the bundle --------------------------------------------------------------

inline constexpr std::string_view BACKEND_DIR_NAME = "backend";
inline constexpr std::string_view BACKEND_EXE_NAME = "brevok-backend";
// The whole permission word the executable gets before each start.
inline constexpr mode_t BACKEND_FILE_MODE = 0755;

// ---- timings --------------------------------------------------------------------------------

inline constexpr std::chrono::nanoseconds HEALTH_DEADLINE = 90s;
inline constexpr std::chrono::nanoseconds HEALTH_POLL_INTERVAL = 400ms;
inline constexpr std::chrono::microseconds HEALTH_READ_TIMEOUT = 2s;
inline constexpr std::chrono::nanoseconds ERROR_EXIT_DELAY = 15s;

// ---- shown errors (each goes to stderr after ERROR_PREFIX and into the splash page) --------

inline constexpr std::string_view ERROR_PREFIX = "[quarmo] ";

inline constexpr std::string_view MSG_BACKEND_MISSING =
    "安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。";
// Followed directly by the start error's text.
inline constexpr std::string_view MSG_BACKEND_SPAWN_FAILED = "後端啟動失敗：";
inline constexpr std::string_view MSG_BACKEND_NOT_READY =
    "後端在 90 秒內沒有就緒。防毒軟體可能正在掃描，請再開一次；持續失敗請聯絡開發者。";
inline constexpr std::string_view MSG_MAIN_WINDOW_FAILED = "無法建立主視窗。";

static_assert(ERROR_PREFIX.size() == 9);
static_assert(MSG_BACKEND_MISSING.size() == 88);
static_assert(MSG_BACKEND_SPAWN_FAILED.size() == 21);
static_assert(MSG_BACKEND_NOT_READY.size() == 118);
static_assert(MSG_MAIN_WINDOW_FAILED.size() == 24);

// ---- reports that are not shown (no prefix); ": " and a description follow ------------------

inline constexpr std::string_view MSG_RESOURCE_DIR_MISSING = "找不到資源目錄";
inline constexpr std::string_view MSG_NO_LOCAL_PORT = "無法取得本機埠";
inline constexpr std::string_view MSG_LAUNCHER_THREAD_FAILED = "無法啟動啟動器執行緒";

// Exit status of the set-up hook's fatal stops.
inline constexpr int FATAL_EXIT_STATUS = 101;

}  // namespace quarmo
