// Before any test of the window makes a widget, Qt learns the program's
// accessibility factories as the program gives them, so a run at a scale factor
// other than 1 reads every interface through the device-pixel wrapper.
#include "app/AccessibilityFactories.h"

#include <gtest/gtest.h>

namespace {

class AccessibilityFactories : public ::testing::Environment
{
public:
    void SetUp() override { InstallAccessibilityFactories(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AccessibilityFactories);

} // namespace
