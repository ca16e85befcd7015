// The string table and menu 128 of the main frame, as the user reads them.
#include "app/FrameCommands.h"

#include <map>

// The map is built once, on the first call; an id it lacks gives an empty text. The part before
// "\n" is the status-bar prompt and the part after it the tooltip, so ID_FILE_SAVE_FILES gives
// "Save repaired .odp file(s)" and "Save file(s)".
QString CommandString(int id)
{
    static const std::map<int, const char*> table{
        {ID_FILE_SELECT_FILES, "Select corrupt .odp file(s)to repair\nSelect file(s)"},
        {ID_FILE_REMOVE_FILES, "Remove .odp file(s) from the list\nRemove file(s)"},
        {ID_FILE_REPAIR_FILES, "Repair corrupt .odp file(s)\nRepair file(s)"},
        {ID_FILE_BROWSE_FOLDER, "Browse destination path to save the repaired .odp file(s)\nBrowse folder"},
        {ID_FILE_SAVE_FILES, "Save repaired .odp file(s)\nSave file(s)"},
        {ID_FILE_EXTRACT_MEDIA, "Save the pictures and media of each repaired file beside it\nExtract Media"},
        {ID_HELP_ABOUT_BOX, "About Tavrel Deckmend\nAbout"},
        {ID_HELP_SOFTWARE_HELP, "Help for Tavrel Deckmend\nHelp"},
        {ID_HELP_VISIT_WEBPAGE, "Visit Software WebPage"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    };
    const auto found = table.find(id);
    return found == table.end() ? QString() : QString::fromUtf8(found->second);
}

bool CommandMayOpenABox(int id)
{
    // Repair, Extract Media and Visit Software WebPage are left out and run when pressed.
    switch (id) {
    case ID_FILE_SELECT_FILES:
    case ID_FILE_REMOVE_FILES:
    case ID_FILE_BROWSE_FOLDER:
    case ID_FILE_SAVE_FILES:
    case ID_APP_EXIT:
    case ID_HELP_ABOUT_BOX:
    case ID_HELP_SOFTWARE_HELP: return true;
    default: return false;
    }
}

QString CommandPrompt(int id)
{
    // Section 0 ends at the first "\n"; a text without one comes back whole, so
    // ID_HELP_VISIT_WEBPAGE's prompt is "Visit Software WebPage".
    return CommandString(id).section(QLatin1Char('\n'), 0, 0);
}

// A string without "\n" has no tooltip of its own; the prompt serves for both.
QString CommandTooltip(int id)
{
    const QString text = CommandString(id);
    // Section 1 with no end index runs from after the first "\n" to the end of the text.
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : text;
}

const std::vector<MenuPopup>& MainMenu()
{
    // Built once and returned by reference, so callers may keep the reference; text after "\t" is
    // the shortcut shown beside the item.
    static const std::vector<MenuPopup> menu{
        {"&File",
         {{ID_FILE_SELECT_FILES, "&Select File(s)\tCtrl+N"},
          {0, nullptr},
          {ID_FILE_REMOVE_FILES, "Re&move File(s)"},
          {ID_FILE_REPAIR_FILES, "&Repair File(s)"},
          {0, nullptr},
          {ID_FILE_BROWSE_FOLDER, "&Browse folder"},
          {ID_FILE_SAVE_FILES, "Sa&ve file(s)\tCtrl+S"},
          {ID_FILE_EXTRACT_MEDIA, "&Extract Media..\tCtrl+M"},
          {0, nullptr},
          {ID_APP_EXIT, "E&xit"}}},
        {"&Help",
         {{ID_HELP_ABOUT_BOX, "&About Tavrel Deckmend"},
          {0, nullptr},
          {ID_HELP_SOFTWARE_HELP, "Software &Help"},
          {ID_HELP_VISIT_WEBPAGE, "&Visit Software WebPage"}}},
    };
    return menu;
}

const std::vector<int>& ToolbarButtons()
{
    // Extract Media, Exit and Visit Software WebPage have no button.
    static const std::vector<int> buttons{ID_FILE_SELECT_FILES,  ID_FILE_REMOVE_FILES, ID_FILE_REPAIR_FILES,
                                          ID_FILE_BROWSE_FOLDER, ID_FILE_SAVE_FILES,   ID_HELP_SOFTWARE_HELP,
                                          ID_HELP_ABOUT_BOX};
    return buttons;
}
