// The control ids of the main view and the object names they are known by.
#pragma once

inline constexpr int ID_VESK_LIST_CTRL = 1;
inline constexpr int ID_VESK_BTN_SELECT_FILES = 2;
inline constexpr int ID_VESK_BTN_REMOVE_FILES = 3;
inline constexpr int ID_VESK_BTN_SAVE_FILES = 4;
inline constexpr int ID_VESK_EDIT_CTRL = 5;
inline constexpr int ID_VESK_RICH_EDIT_CTRL = 7;
inline constexpr int ID_VESK_BROWSE_EDIT_CTRL = 8;
inline constexpr int IDC_VESK_STATIC = 9;
inline constexpr int ID_VESK_BTN_BROWSE = 10;
inline constexpr int ID_VESK_BTN_STOP = 11;
inline constexpr int ID_VESK_BTN_EXIT = 12;
inline constexpr int IDC_VESK_STATIC_PICTURE_CTRL = 15;
inline constexpr int ID_CHECK_BTN_EXTRACT_FILE_CONTENT = 16;
inline constexpr int ID_FIRST_PROGRESS_CTRL = 18;
inline constexpr int ID_VESK_BTN_RECOVER_FILES = 307;
inline constexpr int ID_SECOND_PROGRESS_CTRL = 57666;

// Every control carries its id in this property.
inline constexpr char kControlIdProperty[] = "controlId";
