// The help menu driven by scripted presses and menu answers: its items, the About box, the two
// links and the tooltip toggle.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "ControlsFixture.h"
#include "IMyHelpMenuExt.h"

namespace {

constexpr char kManual[] = "https://example.test/Kestravone/download/zarvolint2_manual.pdf";
constexpr char kChangeLog[] = "https://example.test/Kestravone/zarvolint2.html#Changelog";
// Left, top, right, bottom: the scripted clicks at (60, 20) fall inside, and the menu is expected
// to open against this same rectangle.
const IRECT kHelpRect(32, 0, 128, 40);

class HelpMenuTest : public ControlsFixture {
protected:
  // Starts from a fresh, painted editor and drops the events of the set-up, so later counts begin
  // at zero. A tooltip index of -1 gives the five-item menu; a parameter index adds a separator
  // and the toggle.
  IMyHelpMenuExt* AddHelp(const char* manual = kManual, const char* changeLog = kChangeLog, int tooltip = -1) {
    MakeControlsEditor();
    auto* help = new IMyHelpMenuExt(plug.get(), kHelpRect, manual, changeLog, tooltip);
    editor->AddControl(help);
    PaintAll();
    plug->events.clear();
    return help;
  }
  // The answer is queued before the click because the menu asks for it while the click is being
  // handled; -1 dismisses the menu.
  void ChooseItem(int index, IMouseMod mod = IMouseMod(true)) {
    agraphics->AnswerNextMenu(index);
    Press(60, 20, mod);
    Release(60, 20, mod);
  }
};

TEST_F(HelpMenuTest, ShowsTheFiveItemsWithoutATooltipParameter) {
  AddHelp();
  ChooseItem(-1, IMouseMod(false, true, true, true, true));  // any button and modifiers
  // An assertion, as reading element 0 below needs a recorded menu.
  ASSERT_EQ(agraphics->MenusShown().size(), 1u);
  const auto& shown = agraphics->MenusShown()[0];
  EXPECT_EQ(shown.labels, (std::vector<std::string>{"Info", "", "About ...", "Open Manual ...", "Check Version ..."}));
  EXPECT_EQ(shown.flags, (std::vector<int>{IPopupMenuItem::kTitle, IPopupMenuItem::kSeparator, 0, 0, 0}));
  EXPECT_EQ(shown.area, kHelpRect);
  EXPECT_TRUE(agraphics->alerts.empty());
  EXPECT_TRUE(agraphics->LinksOpened().empty());
  // Invisible: the backdrop shows through.
  EXPECT_EQ(editor->ScreenPixel(60, 20), PixelWordOf(kWhiteColor));
}

TEST_F(HelpMenuTest, OpensTheManualAndTheChangeLog) {
  AddHelp();
  ChooseItem(IMyHelpMenuExt::kItemManual);
  ChooseItem(IMyHelpMenuExt::kItemChangeLog);
  EXPECT_EQ(agraphics->LinksOpened(), (std::vector<std::string>{kManual, kChangeLog}));
  EXPECT_TRUE(agraphics->alerts.empty());
}

// Headings and separators cannot be chosen; dismissing does nothing; an empty address opens nothing.
TEST_F(HelpMenuTest, NothingHappensForTheHeadingASeparatorADismissalOrAnEmptyAddress) {
  AddHelp(nullptr, "");
  // Index 0 is the title, 1 the separator, and 7 lies past the last item, index 4.
  for (int item : {0, 1, -1, 7}) ChooseItem(item);
  ChooseItem(IMyHelpMenuExt::kItemManual);
  ChooseItem(IMyHelpMenuExt::kItemChangeLog);
  // Four clicks from the loop and two on the links: the menu opened each time, so the silence
  // below is not a missed click.
  EXPECT_EQ(agraphics->MenusShown().size(), 6u);
  EXPECT_TRUE(agraphics->LinksOpened().empty());
  EXPECT_TRUE(agraphics->alerts.empty());
}

TEST_F(HelpMenuTest, AboutShowsTheIdentityInAnOkAlert) {
  AddHelp();
  plug->SetHost("ProTools 10", 10);
  plug->ChangeSampleRate(48000.0);
  ChooseItem(IMyHelpMenuExt::kItemAbout);
  ASSERT_EQ(agraphics->alerts.size(), 1u);
  const auto& alert = agraphics->alerts[0];
  EXPECT_EQ(alert.caption, "About");
  EXPECT_EQ(alert.type, IGraphics::kAlertOk);
  // Both texts come from the same function, so this shows only that the alert passes it on
  // unchanged; the literal checks below pin its content.
  EXPECT_EQ(alert.text, BuildAboutText(plug.get()));
  EXPECT_NE(alert.text.find("Host: ProTools\n"), std::string::npos);
  const std::string last = "Sample Rate: 48000.00 Hz\n";
  // Guards the unsigned subtraction below, which would wrap for a shorter text and make substr
  // throw.
  ASSERT_GE(alert.text.size(), last.size());
  EXPECT_EQ(alert.text.substr(alert.text.size() - last.size()), last);
}

TEST_F(HelpMenuTest, TogglesTheTooltipParameterAndTellsOnlyTheHandler) {
  AddHelp(kManual, kChangeLog, kChoiceParam);
  // Halfway through the 0..2 range: the item must show as checked here, and the first toggle must
  // go to 0, not 2.
  plug->GetParam(kChoiceParam)->SetValue(1.0);
  ChooseItem(-1);
  ASSERT_EQ(agraphics->MenusShown().size(), 1u);
  const auto& shown = agraphics->MenusShown()[0];
  ASSERT_EQ(shown.labels.size(), 7u);
  EXPECT_EQ(shown.labels[6], "Enable Tooltips");
  EXPECT_EQ(shown.flags[5], IPopupMenuItem::kSeparator);
  EXPECT_EQ(shown.flags[6], IPopupMenuItem::kChecked);
  plug->events.clear();
  ChooseItem(IMyHelpMenuExt::kItemTooltips);
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 0.0);
  ChooseItem(IMyHelpMenuExt::kItemTooltips);
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 2.0) << "normalised 1 of a 0..2 parameter";
  // One change per toggle, but no send and no gesture start, unlike a knob edit, which produces
  // both.
  EXPECT_EQ(plug->Count(HostEvent::kChange), 2);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0);
  EXPECT_EQ(plug->Count(HostEvent::kStart), 0);
  // The flags date from the opening of the last menu, when the first toggle had left the value at
  // 0; the choice then raised it to 2.
  EXPECT_FALSE(agraphics->MenusShown().back().flags[6] & IPopupMenuItem::kChecked);
}

// ---------------------------------------------------------------- About text

class AboutTextTest : public ControlsFixture {};

TEST_F(AboutTextTest, HoldsTheRunTimeStateLineByLine) {
  MakeControlsEditor();
  // A 300-character name that matches no known host, hence the Unknown expected below.
  plug->SetHost(std::string(300, 'x').c_str(), 10);
  plug->ChangeSampleRate(44100.0);
  plug->ConnectOutputRange(0, 1, true);
  std::string text = BuildAboutText(plug.get());
  EXPECT_NE(text.find("\nChannels: 0-1 (1-1)\n"), std::string::npos) << text;
  // Connecting an input changes only the first number, from 0-1 to 1-1; the part in brackets
  // stays. The text is a snapshot and has to be built again.
  plug->ConnectInputRange(0, 1, true);
  text = BuildAboutText(plug.get());
  // Position 0 means the text must begin with these four lines. Version and build date are
  // literals here and must change together with the plugin's.
  EXPECT_EQ(text.find("Manufacturer: Kestravone\nPlugin name: Zarvolint2\nVersion: 1.0.18\nBuild date: Jan 19 2021\n"),
            0u)
      << text;
  EXPECT_NE(text.find("\nHost: Unknown\n"), std::string::npos);
  EXPECT_NE(text.find("\nChannels: 1-1 (1-1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPlugin delay: 0 smp\n"), std::string::npos);
  EXPECT_NE(text.find("\nSample Rate: 44100.00 Hz\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// Numbers are written in the "C" locale whatever the process locale says.
TEST_F(AboutTextTest, NumbersIgnoreTheProcessLocale) {
  MakeControlsEditor();
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned earlier.
  const std::string saved = previous ? previous : "C";
  // The test set-up compiles a decimal-comma locale into the build tree and points LOCPATH at it.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    FAIL() << "no de_DE.UTF-8 locale (LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "") << ")";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 1.5);
  plug->ChangeSampleRate(44100.5);
  const std::string text = BuildAboutText(plug.get());
  // The locale is process-wide, so it is restored before the checks and does not carry over into
  // later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Without a comma here the locale never took effect, and the next check would prove nothing.
  EXPECT_STREQ(probe, "1,50") << "the process locale writes a comma";
  EXPECT_NE(text.find("Sample Rate: 44100.50 Hz\n"), std::string::npos) << text;
}

}  // namespace
