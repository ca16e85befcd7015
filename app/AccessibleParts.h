// Names and roles for the parts Qt's widgets leave bare for assistive technologies
// (grips, scroll bars, menus, a combo box's list, a dialog's button row, the toolbar's
// extension button).
#pragma once

class QWidget;

// Names the bare parts below root (root included) that have no name yet.
void NameAccessibleParts(QWidget* root);
// Gives grips their roles and names the bare parts of every window as it is shown.
void InstallAccessibleParts();
