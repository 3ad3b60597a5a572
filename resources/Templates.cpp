/*
 * Keeps the program's dialogs, menu and hint strings as constant tables and hands them out through
 * small accessors. Each array of controls is wrapped in a DialogTemplate that adds the dialog's
 * id, caption, size and style, and the menu popups wrap their item arrays in the same way. The
 * tables are constexpr with static storage, so the references, spans and string views handed out
 * stay valid for the whole run and nothing has to be set up first. Ids tie the tables together:
 * ID_RESET, for one, is a button, a menu item and a key of the string table.
 */
#include "resources/Templates.h"

#include <array>

namespace vantrel::res {

namespace {

// Has no kNumber, so the style alone does not keep letters out of the pause, the step count or the
// floor numbers.
constexpr std::uint32_t kEditBox = kBorder | kAutoHScroll | kTabStop;
constexpr std::uint32_t kCounterBox = kReadOnly | kAutoHScroll | kTabStop;
// Has no kAuto, unlike the other check boxes of the main dialog: a click does not toggle a cabin
// button by itself, so its pressed look has to be set by code.
constexpr std::uint32_t kCabinBox = kFlat | kSunken | kTabStop;
// kNumber admits digits only, so neither a minus sign nor a decimal point can be typed into a
// timeout.
constexpr std::uint32_t kTimeoutBox = kBorder | kAutoHScroll | kNumber | kTabStop;

// The templates are kept as tables, one control a row.
// clang-format off
constexpr Control kAboutControls[] = {
    {kNoId, Kind::kIcon, "", 10, 11, 20, 20, 0},
    {kNoId, Kind::kLabel, "Vantrel Version 1.1", 40, 10, 119, 8, kNoPrefix},
    {kNoId, Kind::kLabel, "A lift simulator, step by step", 40, 25, 119, 8, 0},
    {IDOK, Kind::kPushButton, "OK", 178, 7, 50, 14, kDefault | kTabStop},
};

// The spin arrows begin at x 315, the right edge of the steps box (270 + 45), so the two must be
// moved or resized together. The cabin buttons take consecutive ids and stand 20 units apart:
// floor 3 has id 1049 + 3 = 1052 and x 275 + 3 * 20 = 335.
constexpr Control kMainControls[] = {
    {IDC_AUTO, Kind::kPushCheck, "&Auto", 270, 5, 55, 15, kAuto | kTabStop},
    {IDC_PAUSE, Kind::kEdit, "", 270, 35, 55, 15, kEditBox},
    {IDC_PASS, Kind::kPushButton, "&Pass", 270, 60, 55, 15, kTabStop},
    {IDC_STEPS, Kind::kEdit, "", 270, 90, 45, 15, kEditBox},
    {IDC_STEPS_SPIN, Kind::kUpDown, "", 315, 90, 11, 15, kArrowKeys},
    {IDC_STEP, Kind::kPushButton, "&Step", 270, 115, 55, 15, kDefault | kTabStop},
    {ID_RESET, Kind::kPushButton, "&Reset", 325, 115, 55, 15, kTabStop},
    {IDC_VIEW_LOG, Kind::kPushCheck, "View &log", 270, 140, 55, 15, kAuto | kTabStop},
    {IDC_ADD_HUMAN, Kind::kPushButton, "Add &human", 325, 140, 55, 15, kTabStop},
    {IDC_TIME, Kind::kEdit, "", 330, 165, 40, 14, kCounterBox},
    {IDC_MEN_ON_FLOORS, Kind::kEdit, "", 330, 180, 40, 14, kCounterBox},
    {IDC_MEN_WAITING, Kind::kEdit, "", 330, 195, 40, 14, kCounterBox},
    {IDC_MEN_IN_LIFT, Kind::kEdit, "", 330, 210, 40, 14, kCounterBox},
    {IDC_SHAFT_FRAME, Kind::kBlackFrame, "", 0, 0, 265, 265, kModalEdge},
    {kNoId, Kind::kLabel, "Pause between passes in seconds", 270, 25, 110, 8, 0},
    {kNoId, Kind::kLabel, "Number of steps per pass", 270, 80, 81, 8, 0},
    {kNoId, Kind::kEtchedLine, "", 270, 55, 110, 1, 0},
    {kNoId, Kind::kEtchedLine, "", 270, 109, 109, 1, 0},
    {kNoId, Kind::kEtchedLine, "", 270, 135, 109, 1, 0},
    {kNoId, Kind::kEtchedLine, "", 270, 160, 109, 1, 0},
    {kNoId, Kind::kLabel, "Time:", 270, 165, 18, 8, 0},
    {kNoId, Kind::kLabel, "Men on the floors:", 270, 180, 58, 8, 0},
    {kNoId, Kind::kLabel, "Men waiting:", 270, 195, 41, 8, 0},
    {kNoId, Kind::kLabel, "Men in lift:", 270, 210, 33, 8, 0},
    {kNoId, Kind::kLabel, "Calls from the cabin:", 270, 223, 64, 8, 0},
    {IDC_CABIN_CALL_0 + 0, Kind::kPushCheck, "0", 275, 233, 20, 20, kCabinBox},
    {IDC_CABIN_CALL_0 + 1, Kind::kPushCheck, "1", 295, 233, 20, 20, kCabinBox},
    {IDC_CABIN_CALL_0 + 2, Kind::kPushCheck, "2", 315, 233, 20, 20, kCabinBox},
    {IDC_CABIN_CALL_0 + 3, Kind::kPushCheck, "3", 335, 233, 20, 20, kCabinBox},
    {IDC_CABIN_CALL_0 + 4, Kind::kPushCheck, "4", 355, 233, 20, 20, kCabinBox},
    {IDC_WRITE_LOG, Kind::kCheckBox, "&Write log", 270, 255, 44, 10, kAuto | kTabStop},
    {IDC_LIVE, Kind::kCheckBox, "Li&ve", 330, 8, 30, 8, kAuto | kTabStop},
};

// A label and its box are paired by nothing but their equal y, as "Wait for" and IDC_WAIT_FOR at
// 50. The hint at y 85 belongs to the "Enter model at" box above it.
constexpr Control kHumanControls[] = {
    {IDC_NAME, Kind::kEdit, "", 60, 5, 60, 14, kEditBox},
    {IDC_CURRENT_FLOOR, Kind::kEdit, "", 60, 20, 30, 14, kEditBox},
    {IDC_TARGET_FLOOR, Kind::kEdit, "", 60, 35, 30, 14, kEditBox},
    {IDC_WAIT_FOR, Kind::kEdit, "", 60, 50, 50, 14, kEditBox},
    {IDC_ENTER_AT, Kind::kEdit, "", 60, 70, 50, 14, kEditBox},
    {IDCANCEL, Kind::kPushButton, "Cancel", 10, 95, 50, 14, kTabStop},
    {IDOK, Kind::kPushButton, "OK", 67, 95, 50, 14, kDefault | kTabStop},
    {kNoId, Kind::kLabel, "Current floor", 10, 20, 39, 8, 0},
    {kNoId, Kind::kLabel, "Target floor", 10, 35, 37, 8, 0},
    {kNoId, Kind::kLabel, "Wait for", 10, 50, 26, 8, 0},
    {kNoId, Kind::kLabel, "Enter model at", 10, 70, 46, 8, 0},
    {kNoId, Kind::kLabel, "Name", 10, 5, 20, 8, 0},
    {kNoId, Kind::kLabel, "(don't edit it for immediate entering)", 10, 85, 110, 8, 0},
};

// IDC_LOG_CLEAR has the same value as the main dialog's IDC_VIEW_LOG (1020), so an id tells a
// control only together with its dialog.
constexpr Control kLogControls[] = {
    {IDC_LOG_TEXT, Kind::kCustom, "", 7, 5, 353, 200,
     kMultiline | kReadOnly | kBorder | kVScroll | kHScroll | kWantReturn | kTabStop},
    {IDC_LOG_CLEAR, Kind::kPushButton, "Clear", 99, 210, 50, 14, kTabStop},
    {IDC_LOG_SAVE, Kind::kPushButton, "Save", 158, 210, 50, 14, kTabStop},
    {IDOK, Kind::kPushButton, "OK", 218, 210, 50, 14, kDefault | kTabStop},
};

// The edit boxes are not in the order of kTimeoutBoxes, so a box must be found by its id and not
// by its row. Each stands at the y of the label that names its timeout: IDC_T_UP and "(TUp)" are
// both at 100.
constexpr Control kTimeoutsControls[] = {
    {IDOK, Kind::kPushButton, "OK", 85, 185, 50, 14, kDefault | kTabStop},
    {kNoId, Kind::kLabel, "Inactivity timeout (TInactive)", 5, 5, 90, 8, 0},
    {kNoId, Kind::kLabel, "Doors closing attempt timeout (TDoorsTimeout)", 5, 20, 156, 8, 0},
    {kNoId, Kind::kLabel, "Doors closing duration (TDoors)", 5, 35, 100, 8, 0},
    {kNoId, Kind::kLabel, "Entering/exiting check (TWaitTimeout)", 5, 50, 123, 8, 0},
    {kNoId, Kind::kLabel, "Pause after exiting from the waiting mode (TAfterRest)", 5, 65, 170, 8, 0},
    {kNoId, Kind::kEtchedLine, "", 5, 81, 215, 1, 0},
    {kNoId, Kind::kLabel, "Lift acceleration after start (TStarting)", 5, 85, 117, 8, 0},
    {kNoId, Kind::kLabel, "Time of rising (TUp)", 5, 100, 62, 8, 0},
    {kNoId, Kind::kLabel, "Time of braking while rising (TUpBraking)", 5, 115, 130, 8, 0},
    {kNoId, Kind::kLabel, "Time of descending (TDown)", 5, 130, 92, 8, 0},
    {kNoId, Kind::kLabel, "Time of braking while descending (TDownBraking)", 5, 145, 160, 8, 0},
    {kNoId, Kind::kEtchedLine, "", 5, 161, 215, 1, 0},
    {kNoId, Kind::kLabel, "Human entering/exiting time (THuman)", 5, 165, 122, 8, 0},
    {IDC_T_DOORS, Kind::kEdit, "", 180, 35, 40, 14, kTimeoutBox},
    {IDC_T_UP_BRAKING, Kind::kEdit, "", 180, 115, 40, 14, kTimeoutBox},
    {IDC_T_INACTIVE, Kind::kEdit, "", 180, 5, 40, 14, kTimeoutBox},
    {IDC_T_DOORS_TIMEOUT, Kind::kEdit, "", 180, 20, 40, 14, kTimeoutBox},
    {IDC_T_UP, Kind::kEdit, "", 180, 100, 40, 14, kTimeoutBox},
    {IDC_T_WAIT_TIMEOUT, Kind::kEdit, "", 180, 50, 40, 14, kTimeoutBox},
    {IDC_T_STARTING, Kind::kEdit, "", 180, 85, 40, 14, kTimeoutBox},
    {IDC_T_DOWN, Kind::kEdit, "", 180, 130, 40, 14, kTimeoutBox},
    {IDC_T_DOWN_BRAKING, Kind::kEdit, "", 180, 145, 40, 14, kTimeoutBox},
    {IDC_T_HUMAN, Kind::kEdit, "", 180, 165, 40, 14, kTimeoutBox},
    {IDC_T_AFTER_REST, Kind::kEdit, "", 180, 65, 40, 14, kTimeoutBox},
};

// The span takes its length from the array, so a row added to the controls needs no count changed
// here.
constexpr DialogTemplate kAbout{IDD_ABOUTBOX, "About Vantrel", 235, 46, kCaption, kAboutControls};
// The controls reach x 380 and y 265, which just fits into 385 by 266. Anything placed further out
// needs a larger size here.
constexpr DialogTemplate kMain{IDD_MAIN, "Vantrel", 385, 266,
                               kCaption | kSysMenu | kMinimizeBox | kCenter | kAppWindow, kMainControls};
constexpr DialogTemplate kHuman{IDD_HUMAN, "Human properties", 127, 116, kCaption, kHumanControls};
constexpr DialogTemplate kLog{IDD_LOG, "Log", 367, 228, kCaption | kCenter | kToolWindow, kLogControls};
constexpr DialogTemplate kTimeouts{IDD_TIMEOUTS, "Timeouts tuning", 223, 204, kCaption | kToolWindow,
                                   kTimeoutsControls};

// Points to the same objects that the single accessors return. A new template has to be added here
// too, or AllTemplates() will not include it.
constexpr const DialogTemplate* kAll[] = {&kAbout, &kMain, &kHuman, &kLog, &kTimeouts};

// The row with id 0 and no text is a separator; no command may use that id.
constexpr MenuItem kModelItems[] = {{ID_RESET, "&Reset"}, {0, ""}, {ID_EXIT, "&Exit"}};
constexpr MenuItem kViewItems[] = {{ID_LOG_WINDOW, "&Log window"},
                                   {ID_TIMEOUTS_WINDOW, "Timeouts tuning window"},
                                   {ID_ADD_HUMAN_WINDOW, "Add &human window"},
                                   {0, ""},
                                   {ID_STATES_WINDOW, "&States window"},
                                   {ID_STATISTICS_WINDOW, "S&tatistics window"}};
constexpr MenuItem kHelpItems[] = {{ID_ABOUT, "About"}};
constexpr MenuPopup kMenu[] = {
    {"&Model", false, kModelItems},
    {"&View", false, kViewItems},
    {"&Help", true, kHelpItems},
};

// Keys are control and command ids as well as string ids, and no id occurs twice. Commands such as
// ID_TIMEOUTS_WINDOW have no row, so LoadString gives them an empty text.
constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "&About"},
    {IDC_VIEW_LOG, "View protocol of models work"},
    {ID_RESET, "Reset the model"},
    {ID_EXIT, "Exit program"},
    {ID_ADD_HUMAN_WINDOW, "Add potential passanger to the system"},
    {ID_ABOUT, "About this program"},
};
// clang-format on

}  // namespace

const DialogTemplate& AboutTemplate() { return kAbout; }
const DialogTemplate& MainTemplate() { return kMain; }
const DialogTemplate& HumanTemplate() { return kHuman; }
const DialogTemplate& LogTemplate() { return kLog; }
const DialogTemplate& TimeoutsTemplate() { return kTimeouts; }
std::span<const DialogTemplate* const> AllTemplates() { return kAll; }

std::span<const MenuPopup> MainMenu() { return kMenu; }
std::span<const StringEntry> StringTable() { return kStrings; }

std::string_view LoadString(int id) {
  // A plain search from the top, which needs no order of the rows; should an id ever be repeated,
  // the first row would win.
  for (const StringEntry& s : kStrings)
    if (s.id == id) return s.text;
  // This view has a null data(), so check for empty before passing it to anything that expects a C
  // string.
  return {};
}

}  // namespace vantrel::res
