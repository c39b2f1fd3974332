// Messages the program's own windows exchange (posted unless noted).
#pragma once

inline constexpr unsigned kWmUser = 0x0400;

inline constexpr unsigned WM_MAIN_MINIMIZE = kWmUser + 100;
inline constexpr unsigned WM_TRAY_NOTIFY = kWmUser + 100;
inline constexpr unsigned WM_MAIN_EXIT = kWmUser + 101;
inline constexpr unsigned WM_MAIN_SETTINGS = kWmUser + 102;
inline constexpr unsigned WM_STATUS_CHANGE_DIR = kWmUser + 103;
inline constexpr unsigned WM_STATUS_OPERATE = kWmUser + 104;
inline constexpr unsigned WM_MAIN_NAVIGATE = kWmUser + 105;
inline constexpr unsigned WM_MAIN_LOAD_GAMELIST = kWmUser + 106;
inline constexpr unsigned WM_EXIT_REMIND_OK = kWmUser + 107;
inline constexpr unsigned WM_EXIT_REMIND_CANCEL = kWmUser + 108;
inline constexpr unsigned WM_MAIN_RESTORE = kWmUser + 109;
inline constexpr unsigned WM_MAIN_SET_TRAY_TIP = kWmUser + 110;  // sent, not posted
inline constexpr unsigned WM_STATUS_INSTALL_PROGRESS = kWmUser + 111;
inline constexpr unsigned WM_STATUS_INSTALL_DONE = kWmUser + 112;
inline constexpr unsigned WM_SETTING_OK = kWmUser + 113;
inline constexpr unsigned WM_SETTING_CANCEL = kWmUser + 114;
inline constexpr unsigned WM_MAIN_WRITE_REG = kWmUser + 115;

// A second instance asks the running one to come forward.
inline constexpr unsigned WM_MAIN_ACTIVATE_SELF = 0xC000;

// Commands of the tray menu.
inline constexpr unsigned ID_TRAY_SHOW = 32774;
inline constexpr unsigned ID_TRAY_HIDE = 32775;
inline constexpr unsigned ID_TRAY_EXIT = 32776;

// The longest tray tip, in characters.
inline constexpr int kMaxTrayTipChars = 127;

// Timers of the main window.
inline constexpr unsigned kTimerGameList = 1000;      // every 100 ms while the list loads
inline constexpr unsigned kTimerStatusTick = 1001;    // every 1000 ms for the whole run
