// The frame's command ids and the texts of menu 128, the toolbar 338 and the
// string table: menu item text, status-bar prompt and tooltip per command.
#pragma once

#include <QString>

#include <vector>

inline constexpr int ID_FILE_SELECT_FILES = 32773;
inline constexpr int ID_FILE_REMOVE_FILES = 32774;
inline constexpr int ID_FILE_REPAIR_FILES = 32775;
inline constexpr int ID_FILE_BROWSE_FOLDER = 32802;
inline constexpr int ID_FILE_SAVE_FILES = 32804;
inline constexpr int ID_FILE_EXTRACT_MEDIA = 32806;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_ABOUT_BOX = 32785;
inline constexpr int ID_HELP_SOFTWARE_HELP = 32788;
inline constexpr int ID_HELP_VISIT_WEBPAGE = 32805;

// Accelerator table 128.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_PASTE = 57637;

inline constexpr int IDC_MAKER_LOGO = 14;
inline constexpr int kLogoBitmapId = 330;
inline constexpr int kToolbarId = 338;
inline constexpr int kStatusPaneWidth = 500;
inline constexpr int kMinimumWidth = 650;
inline constexpr int kMinimumHeight = 450;

// Looks: the visual styles, 215 unless another was stored.
inline constexpr int ID_VIEW_APPLOOK_FIRST = 210;
inline constexpr int ID_VIEW_APPLOOK_LAST = 218;
inline constexpr int kDefaultLook = 215;

inline constexpr char kAppTitle[] = "Tavrel Deckmend";
inline constexpr char kToolbarTitle[] = "Standard";
inline constexpr char kCommandIdProperty[] = "commandId";

// A command that may open a modal box or dialog. Its menu item and toolbar button
// post it, so that whoever pressed them (an assistive technology's action waits
// for the press to return) gets an answer at once, not when the box closes.
bool CommandMayOpenABox(int id);

// The prompt and tooltip of a command (the part before and after "\n").
QString CommandString(int id);
QString CommandPrompt(int id);
QString CommandTooltip(int id);

// Menu 128: the popups and their items; id 0 is a separator.
struct MenuItem
{
    int m_id;
    const char* m_text;
};
struct MenuPopup
{
    const char* m_text;
    std::vector<MenuItem> m_items;
};
const std::vector<MenuPopup>& MainMenu();
// Toolbar 338: the buttons, one image cell each, in this order.
const std::vector<int>& ToolbarButtons();
