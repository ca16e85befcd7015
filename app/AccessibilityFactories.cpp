/*
 * Installs the program's four accessibility factories in a fixed order, ending with the
 * device-pixel wrapper.
 */
#include "app/AccessibilityFactories.h"

#include "app/AccessibleDevicePixels.h"
#include "app/AccessibleParts.h"
#include "app/CPictureBox.h"
#include "app/ViewAccessibleText.h"

void InstallAccessibilityFactories()
{
    InstallPictureBoxAccessibility();
    InstallViewTextAccessibility();
    InstallAccessibleParts();
    InstallDevicePixelAccessibility();
}
