// The engine's form as real Qt widgets, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <memory>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view.h"
#include "tests/integration/engine_real_platform.h"

namespace qel::engine_integration {
namespace {

// Registered once for the whole test program, so one QtApplication exists before any test builds a
// QtView and lives until every test has finished.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A QT_QPA_PLATFORM already set by the caller is kept; otherwise the offscreen platform lets
    // widgets be created and laid out with no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc_ and argv_ are members rather than locals, so what the application receives stays alive
    // as long as application_ does.
    application_ = std::make_unique<platform::QtApplication>(argc_, argv_);
  }
  // The application is destroyed here, after the last test and before static destruction, instead
  // of at process exit.
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  // Writable storage because argv entries are char*; 17 letters plus the terminating zero fill the
  // 18 chars.
  char name_[18] = "integration_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::QtApplication> application_;
};

// gtest takes ownership of the environment; the constant only makes the registration run during
// static initialisation.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The same real platform pieces as RealEngineTest, but with a QtView in place of the headless
// view, so the dialog builds real widgets.
class EngineFormQtTest : public RealEngineTest {
 protected:
  template <typename W>
  W* Widget(const std::string& name) {
    // Looks the name up in the window that qt_view made for the dialog's form; dynamic_cast gives
    // nullptr when the widget has another type, which the tests' ASSERT_NE checks catch.
    return dynamic_cast<W*>(qt_view.Window(dialog->Form())->Widget(name));
  }

  platform::QtView qt_view;
  // Declared after qt_view and built from it, so the member order must stay as it is.
  platform::Platform qt_platform{files, processes, shell, versions, system, proxy, network_paths, clock, qt_view,
                                 http};
  // Built with no command-line arguments; each test creates, initialises and destroys the form
  // itself.
  std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>(qt_platform, qt_view, settings, std::vector<std::string>{});
};

TEST_F(EngineFormQtTest, WindowHasTheElementsOfTheForm) {
  dialog->CreateForm();
  dialog->InitializeIt();
  qt_view.Show(dialog->Form());
  platform::QtFormWindow* window = qt_view.Window(dialog->Form());
  ASSERT_NE(window, nullptr);
  // The strips below stack to this height: 33 + 32 + 0 + 176 + 42 = 283.
  EXPECT_EQ(window->size(), QSize(450, 283));
  EXPECT_EQ(window->windowTitle(), "QEL Web Updater");

  struct Strip {
    const char* name;
    QRect geometry;
  };
  // ExternalAppPanel has zero height, so ActionPanel starts at the same y of 65.
  const Strip strips[] = {
      {"JobTitlePanel", QRect(0, 0, 450, 33)},  {"ProgressPanel", QRect(0, 33, 450, 32)},
      {"ExternalAppPanel", QRect(0, 65, 450, 0)}, {"ActionPanel", QRect(0, 65, 450, 176)},
      {"BottomPanel", QRect(0, 241, 450, 42)},
  };
  for (const Strip& s : strips) {
    ASSERT_NE(Widget<QWidget>(s.name), nullptr) << s.name;
    EXPECT_EQ(Widget<QWidget>(s.name)->geometry(), s.geometry) << s.name;
  }
  auto* job = Widget<QLabel>("JobLabel");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->text(), "Checking for %s Updates");
  EXPECT_TRUE(job->wordWrap());
  EXPECT_EQ(Widget<QLabel>("Label1")->text(), "Progress");
  EXPECT_EQ(Widget<QLabel>("Label2")->text(), "Status");
  EXPECT_NE(Widget<QProgressBar>("ProgressBar"), nullptr);
  auto* memo = Widget<QTextEdit>("ProgressMemo");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const std::pair<const char*, const char*> buttons[] = {
      {"StopBitBtn", "Stop"}, {"ProceedBitBtn", "Proceed"}, {"CloseBtn", "&Close"}};
  for (const auto& [name, caption] : buttons) {
    ASSERT_NE(Widget<QPushButton>(name), nullptr) << name;
    EXPECT_EQ(Widget<QPushButton>(name)->text(), caption);
    EXPECT_TRUE(Widget<QPushButton>(name)->isVisible()) << name;
  }
  // The buttons sit at the right end of the bottom strip.
  EXPECT_EQ(Widget<QWidget>("ButtonPanel")->geometry().right(), 449);
  dialog->DestroyForm();
}

TEST_F(EngineFormQtTest, StatusLinesKeepTheirColourAndWeight) {
  dialog->CreateForm();
  dialog->InitializeIt();
  // Showing the form alone puts the first line into the memo; ReportStatus then adds the second.
  qt_view.Show(dialog->Form());  // "Connecting to update server..."
  dialog->ReportStatus("did not complete execution.", kErrorLine);
  // Pumps events so the appended line is in the memo's document before it is read.
  qt_view.ProcessPendingEvents();
  QTextDocument* document = Widget<QTextEdit>("ProgressMemo")->document();
  ASSERT_EQ(document->blockCount(), 2);
  const QTextCharFormat first = document->findBlockByNumber(0).begin().fragment().charFormat();
  const QTextCharFormat second = document->findBlockByNumber(1).begin().fragment().charFormat();
  EXPECT_EQ(document->findBlockByNumber(0).text(), "Connecting to update server...");
  EXPECT_EQ(first.foreground().color(), QColor(0, 0, 128));
  EXPECT_NE(first.fontWeight(), QFont::Bold);
  EXPECT_EQ(document->findBlockByNumber(1).text(), "did not complete execution.");
  EXPECT_EQ(second.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(second.fontWeight(), QFont::Bold);
  dialog->DestroyForm();
}

TEST_F(EngineFormQtTest, UpdateErrorHidesProceed) {
  Write("updater_Local.ini", "SERVERPATH=http://127.0.0.1:1/\r\n");
  dialog->CreateForm();
  dialog->InitializeIt();
  qt_view.Show(dialog->Form());
  bool answered = false;
  // The error box is modal: answer it once it is up.
  auto* timer = new QTimer(qApp);
  // UpdateNow blocks inside the modal box's own event loop, so this timer polls every 10 ms from
  // within that loop and closes the box once it appears.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, &answered] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      answered = true;
      modal->close();
    }
  });
  timer->start(10);
  // Returns only after the timer has closed the modal error box.
  dialog->UpdateNow();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(dialog->FErrorUpdating);
  EXPECT_FALSE(Widget<QPushButton>("ProceedBitBtn")->isVisible());
  dialog->DestroyForm();
}

}  // namespace
}  // namespace qel::engine_integration
