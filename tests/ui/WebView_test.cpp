/*
 * Tests the embedded web view in two settings. WebViewTest builds a bare view, loads inline HTML
 * under a local http origin and runs scripts through Run, checking that alert and confirm reach a
 * hook with the edition's name as caption, that window.external is empty, that no context menu
 * appears, that other origins and local files cannot be read, that new windows go to an external
 * opener and that a failed load leaves the view usable. WindowPageTest checks that the main window
 * creates its view only after the first paint and then loads the page it asked for earlier.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include "tests/support/HttpTestOrigin.h"
#include "tests/ui/UiFixture.h"
#include "ui/WebView.h"

namespace {

// Web loads get 15000 ms, five times the fixture's default of 3000.
bool WaitFor(const std::function<bool()>& done) { return uitest::WaitFor(done, 15000); }

class WebViewTest : public ::testing::Test {
 protected:
  WebViewTest() : view_(nullptr, 103) {
    view_.resize(486, 239);
    // The name given here becomes the caption of the page's message boxes, as the first test
    // checks.
    view_.InitialUpdate("Auro测试版");
    view_.show();
  }
  // Loads `body` as a page of http://127.0.0.1:<port>/ and waits for it.
  void LoadPage(const std::string& body, int port = 4) {
    bool loaded = false;
    // Connected before setHtml so a fast load is not missed, and disconnected afterwards because
    // the lambda refers to the local `loaded`, which is gone once this method returns.
    auto c = QObject::connect(view_.Page(), &QWebEnginePage::loadFinished,
                              [&](bool) { loaded = true; });
    view_.Page()->setHtml(QString::fromStdString("<html><body>" + body + "</body></html>"),
                          QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    QObject::disconnect(c);
  }
  // runJavaScript answers asynchronously; the callback's value is turned into a string, and an
  // empty string comes back if the wait times out.
  QString Run(const QString& script) {
    QString result;
    bool done = false;
    view_.Page()->runJavaScript(script, [&](const QVariant& v) {
      result = v.toString();
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    return result;
  }
  CWebView view_;
};

TEST_F(WebViewTest, PageRulesOfTheView) {
  // Alert and confirm carry the edition's name as caption.
  std::vector<std::pair<QString, QString>> boxes;
  // Every box is recorded instead of shown.
  view_.Page()->SetBoxHook([&](const QString& caption, const QString& text, bool) {
    boxes.emplace_back(caption, text);
    return true;
  });
  LoadPage("<p>page</p>");
  Run(QStringLiteral("alert('你好'); String(confirm('ok?'))"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first, QStringLiteral("Auro测试版"));
  EXPECT_EQ(boxes[0].second, QStringLiteral("你好"));
  EXPECT_EQ(boxes[1].first, QStringLiteral("Auro测试版"));

  // window.external is an object without members.
  EXPECT_EQ(Run(QStringLiteral("typeof window.external + ':' + "
                               "Object.getOwnPropertyNames(window.external).length + ':' + "
                               "(function(){var n=0; for (var k in window.external) n++; return n;})()")),
            QStringLiteral("object:0:0"));

  // No context menu at all.
  EXPECT_EQ(view_.contextMenuPolicy(), Qt::NoContextMenu);
  // Sent to the focus proxy when the view has one, otherwise to the view itself; after 50 ms
  // neither a popup nor any QMenu child may exist.
  QWidget* target = view_.focusProxy() ? view_.focusProxy() : &view_;
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20),
                              target->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(target, &menuEvent);
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(view_.findChildren<QMenu*>().isEmpty());
}

TEST_F(WebViewTest, OtherOriginsFilesAndNewWindows) {
  // A second local origin serving 'secret'; a successful read would set window.result to
  // 'read:secret'.
  testsupport::HttpTestOrigin other("secret");
  LoadPage("<p>page</p>");
  // Reading another origin's answer is refused (it sends no permission).
  Run(QStringLiteral("window.result = 'pending'; fetch('%1').then(r => r.text())"
                     ".then(t => window.result = 'read:' + t, e => window.result = 'refused');")
          .arg(QString::fromStdString(other.Url("/data.txt"))));
  QString result;
  // The fetch settles later, so the page variable is polled with Run until it leaves 'pending'.
  ASSERT_TRUE(WaitFor([&] {
    result = Run(QStringLiteral("window.result"));
    return result != QStringLiteral("pending");
  }));
  EXPECT_EQ(result, QStringLiteral("refused"));
  // Local files cannot be reached from the page.
  Run(QStringLiteral("window.file = 'pending'; fetch('file:///etc/hostname').then("
                     "() => window.file = 'read', () => window.file = 'refused');"));
  ASSERT_TRUE(WaitFor([&] {
    result = Run(QStringLiteral("window.file"));
    return result != QStringLiteral("pending");
  }));
  EXPECT_EQ(result, QStringLiteral("refused"));
  // A new window goes to the user's browser.
  QUrl opened;
  view_.Page()->SetExternalOpener([&](const QUrl& url) { opened = url; });
  // The trailing 1 gives the script a plain result to return.
  Run(QStringLiteral("window.open('http://127.0.0.1:9/news.html'); 1"));
  ASSERT_TRUE(WaitFor([&] { return opened.isValid(); }));
  EXPECT_EQ(opened.toString(), QStringLiteral("http://127.0.0.1:9/news.html"));
}

TEST_F(WebViewTest, UnreachablePageShowsAnErrorPageAndTheViewWorksOn) {
  bool finished = false, ok = true;
  QObject::connect(view_.Page(), &QWebEnginePage::loadFinished, [&](bool good) {
    finished = true;
    ok = good;
  });
  // Port 9 on the loopback is expected to refuse, so loadFinished reports false; the following
  // LoadPage shows the view still works.
  view_.Navigate("http://127.0.0.1:9/unreachable.html");
  ASSERT_TRUE(WaitFor([&] { return finished; }));
  EXPECT_FALSE(ok);
  LoadPage("<p>again</p>");
  EXPECT_EQ(Run(QStringLiteral("document.body.textContent")), QStringLiteral("again"));
}

}  // namespace

namespace {

class WindowPageTest : public uitest::UiFixture {};

// The browser engine starts after the window's first paint; the page the
// window asked for before that is loaded once the view is there.
TEST_F(WindowPageTest, PageFollowsTheFirstPaint) {
  testsupport::HttpTestOrigin origin("<html><head><title>news</title></head><body>n</body></html>");
  // true turns the web page on, and the last argument is the address the window asks for.
  window_ = std::make_unique<CVarnelDlg>(MainWindowDeps{facade_, db_, stats_, game_, edition_, boxes_,
                                                        folders_, true, origin.Url("/news.html")});
  ASSERT_TRUE(window_->Create());
  window_->InitDialog();  // asks for the page
  EXPECT_EQ(window_->WebView(), nullptr);
  bool finished = false, ok = false;
  // Registered before show so the page's load is caught from the start.
  window_->OnWebViewReady([&](CWebView& view) {
    QObject::connect(view.Page(), &QWebEnginePage::loadFinished, [&](bool good) {
      finished = true;
      ok = good;
    });
  });
  window_->show();
  ASSERT_TRUE(WaitFor([&] { return finished; }));
  EXPECT_TRUE(ok);
  ASSERT_NE(window_->WebView(), nullptr);
  EXPECT_EQ(window_->WebView()->title(), QStringLiteral("news"));
  // In the web area, below the title strip.
  EXPECT_EQ(window_->WebView()->geometry().top(), window_->TitleHeight() + 2);
  EXPECT_TRUE(window_->WebView()->isVisible());
}

}  // namespace
