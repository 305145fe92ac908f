/*
 * Checks the main window's fixed program title, its 800 by 600 start size, a status bar hidden at
 * start, and how a document's title joins the program title.
 */
#include "app/MainFrame.h"

#include <QStatusBar>

#include <gtest/gtest.h>

TEST(MainFrame, TitleAndStartState) {
    CMainFrame frame;
    EXPECT_EQ(frame.windowTitle(), "Varnel Lite - v. 8.1");
    EXPECT_EQ(frame.size(), QSize(800, 600));
    frame.show();
    EXPECT_FALSE(frame.statusBar()->isVisible());
    frame.SetDocumentTitle("Well 7");
    EXPECT_EQ(frame.windowTitle(), "Varnel Lite - v. 8.1 - Well 7");
    // An empty title drops the " - " suffix, so the bare program title comes back.
    frame.SetDocumentTitle({});
    EXPECT_EQ(frame.windowTitle(), "Varnel Lite - v. 8.1");
    EXPECT_TRUE(frame.close());
}
