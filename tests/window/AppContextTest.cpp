#include "window/AppContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each window owns its context: a second one starts from the start values
// whatever the first holds, and changing one leaves the other alone.
TEST(AppContextTest, EachContextStartsFreshAndStaysApart) {
    AppContext first;
    first.editSettings.dropNr = 5;
    first.deviceSettings.timeBase = 0.1;
    first.appState.settingsSaved = false;
    first.appState.shownError = 7;
    first.deviceFacts.firmwareVersion = 1.07;

    const auto second = std::make_unique<AppContext>();
    EXPECT_EQ(second->editSettings.dropNr, 0u);
    EXPECT_EQ(second->deviceSettings.timeBase, 0.0);
    EXPECT_EQ(second->appState.languageIndex, 0);
    EXPECT_EQ(second->appState.pollHoldoff, 0);
    EXPECT_TRUE(second->appState.firstHoldoff);
    EXPECT_TRUE(second->appState.settingsSaved);
    EXPECT_TRUE(second->appState.serviceToggle);
    EXPECT_EQ(second->appState.shownError, 100);
    EXPECT_EQ(second->deviceFacts.lastError, 0);
    EXPECT_EQ(second->deviceFacts.firmwareVersion, 0.0);
    EXPECT_FALSE(second->serialLink.isOpen());

    second->appState.languageIndex = 1;
    EXPECT_EQ(first.appState.languageIndex, 0);
    EXPECT_STREQ(first.text(TXT_EXIT), "Exit");
    EXPECT_STRNE(second->text(TXT_EXIT), "Exit");
}

} // namespace
