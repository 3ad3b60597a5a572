// The program's resources as data: dialog templates, the menu, the string table and the icon.
// Positions and sizes are in dialog units; one builder (app/DialogBuilder.h) makes the widgets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "resources/TimeoutBoxes.h"

namespace vantrel::res {

// Control ids that the code refers to by name.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDR_MAINFRAME = 128,  // the application icon
  IDR_MENU = 129,
  IDS_ABOUTBOX = 101,
  IDM_ABOUTBOX = 16,  // the window menu's About command

  IDD_ABOUTBOX = 100,
  IDD_MAIN = 102,
  IDD_HUMAN = 130,
  IDD_LOG = 131,
  IDD_TIMEOUTS = 132,

  IDC_AUTO = 1002,
  IDC_PAUSE = 1004,
  IDC_PASS = 1007,
  IDC_STEPS = 1008,
  IDC_STEPS_SPIN = 1009,
  IDC_STEP = 1010,
  IDC_SHAFT_FRAME = 1011,
  IDC_NAME = 1013,
  IDC_CURRENT_FLOOR = 1014,
  IDC_TARGET_FLOOR = 1015,
  IDC_WAIT_FOR = 1016,
  IDC_ENTER_AT = 1017,
  IDC_LOG_TEXT = 1018,
  IDC_LOG_SAVE = 1019,
  IDC_VIEW_LOG = 1020,  // main window; the Log window's "Clear" has the same id
  IDC_LOG_CLEAR = 1020,
  IDC_ADD_HUMAN = 1023,
  IDC_MEN_ON_FLOORS = 1025,
  IDC_MEN_WAITING = 1026,
  IDC_TIME = 1027,
  IDC_MEN_IN_LIFT = 1028,
  IDC_CABIN_CALL_0 = 1049,  // 1049..1053 for floors 0..4
  IDC_WRITE_LOG = 1055,
  IDC_LIVE = 1056,

  // The timeouts' boxes, as their table (TimeoutBoxes.h) gives them.
  IDC_T_DOORS = TimeoutControlId("TDoors"),
  IDC_T_UP_BRAKING = TimeoutControlId("TUpBraking"),
  IDC_T_INACTIVE = TimeoutControlId("TInactive"),
  IDC_T_DOORS_TIMEOUT = TimeoutControlId("TDoorsTimeout"),
  IDC_T_UP = TimeoutControlId("TUp"),
  IDC_T_WAIT_TIMEOUT = TimeoutControlId("TWaitTimeout"),
  IDC_T_STARTING = TimeoutControlId("TStarting"),
  IDC_T_DOWN = TimeoutControlId("TDown"),
  IDC_T_DOWN_BRAKING = TimeoutControlId("TDownBraking"),
  IDC_T_HUMAN = TimeoutControlId("THuman"),
  IDC_T_AFTER_REST = TimeoutControlId("TAfterRest"),

  ID_RESET = 32771,
  ID_EXIT = 32772,
  ID_LOG_WINDOW = 32773,
  ID_ADD_HUMAN_WINDOW = 32774,
  ID_ABOUT = 32775,
  ID_TIMEOUTS_WINDOW = 32783,
  ID_STATES_WINDOW = 32784,
  ID_STATISTICS_WINDOW = 32785,

  kNoId = -1,
};

enum class Kind : std::uint8_t {
  kPushButton,  // a push button; kDefault makes it the default button
  kCheckBox,    // a check box with its box and label
  kPushCheck,   // a check box drawn as a push button
  kEdit,        // a one-line edit box
  kLabel,       // static text
  kEtchedLine,  // an etched horizontal line
  kBlackFrame,  // a static frame hosting a child window
  kIcon,        // the application icon
  kUpDown,      // a pair of arrows reporting +1 / -1
  kCustom,      // made by the dialog's own factory (the Log window's text box)
};

// Control styles.
enum Style : std::uint32_t {
  kTabStop = 1u << 0,
  kDefault = 1u << 1,  // default push button
  kAuto = 1u << 2,     // a check box that toggles itself when clicked
  kFlat = 1u << 3,     // flat push-like check box
  kSunken = 1u << 4,   // client and static edges
  kBorder = 1u << 5,
  kAutoHScroll = 1u << 6,
  kReadOnly = 1u << 7,
  kNumber = 1u << 8,  // digits only
  kMultiline = 1u << 9,
  kVScroll = 1u << 10,
  kHScroll = 1u << 11,
  kWantReturn = 1u << 12,
  kNoPrefix = 1u << 13,   // ampersands shown as they are
  kModalEdge = 1u << 14,  // frame with a modal-frame edge
  kArrowKeys = 1u << 15,  // up-down control answers the arrow keys
};

// Dialog styles.
enum DialogStyle : std::uint32_t {
  kCaption = 1u << 0,
  kSysMenu = 1u << 1,  // with a close box
  kMinimizeBox = 1u << 2,
  kCenter = 1u << 3,
  kToolWindow = 1u << 4,  // small caption
  kAppWindow = 1u << 5,   // shown on the taskbar
};

struct Control {
  int id;
  Kind kind;
  std::string_view caption;
  int x, y, w, h;
  std::uint32_t style;
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  int w, h;
  std::uint32_t style;
  std::span<const Control> controls;
};

struct MenuItem {
  int id;  // 0 for a separator
  std::string_view text;
};

struct MenuPopup {
  std::string_view title;
  bool rightAligned;  // placed at the right end of the menu bar where the style allows
  std::span<const MenuItem> items;
};

struct StringEntry {
  int id;
  std::string_view text;
};

const DialogTemplate& AboutTemplate();     // 100
const DialogTemplate& MainTemplate();      // 102
const DialogTemplate& HumanTemplate();     // 130
const DialogTemplate& LogTemplate();       // 131
const DialogTemplate& TimeoutsTemplate();  // 132
std::span<const DialogTemplate* const> AllTemplates();

std::span<const MenuPopup> MainMenu();  // 129
std::span<const StringEntry> StringTable();
// The string with that id, or empty when there is none.
std::string_view LoadString(int id);

// Qt resource paths of the icon's pictures.
inline constexpr std::string_view kIcon16 = ":/vantrel/icons/vantrel-16.png";
inline constexpr std::string_view kIcon32 = ":/vantrel/icons/vantrel-32.png";

}  // namespace vantrel::res
