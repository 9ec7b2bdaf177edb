/*
 * Tests how gdrSystemClipboardImage, installed through gdrClipboardImage::install, gives up the
 * system clipboard. Creating a gdrRenderTarget empties the clipboard while it holds the image ours
 * placed. Text or an image put there by anything else survives a target's release and releaseOwn.
 * Each test starts from a cleared clipboard and uninstalls in TearDown.
 */
#include "render/gdrClipboardImage.h"
#include "render/gdrRenderTarget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

QImage smallImage() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

class SystemClipboardTest : public testing::Test {
protected:
    void SetUp() override {
        clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        gdrClipboardImage::install(&ours);
    }
    void TearDown() override { gdrClipboardImage::install(nullptr); }

    QClipboard* clipboard = nullptr;
    gdrSystemClipboardImage ours;
};

} // namespace

TEST_F(SystemClipboardTest, OurImageIsEmptiedWhenATargetIsMade) {
    ours.place(smallImage());
    ASSERT_EQ(clipboard->image().pixel(0, 0), qRgb(10, 200, 30));
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(2, 2));
    // Both the image and every MIME format must be gone; a null mimeData also counts as empty.
    EXPECT_TRUE(clipboard->image().isNull());
    const QMimeData* data = clipboard->mimeData();
    EXPECT_TRUE(!data || data->formats().isEmpty());
}

TEST_F(SystemClipboardTest, OtherContentsAreNeverDestroyed) {
    ours.place(smallImage());
    clipboard->setText(QStringLiteral("somebody else's text"));
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(2, 2));
    EXPECT_TRUE(target.release());
    EXPECT_EQ(clipboard->text(), QStringLiteral("somebody else's text"));

    // Nothing of ours was ever placed: an image from elsewhere stays too.
    gdrSystemClipboardImage fresh;
    clipboard->setImage(smallImage());
    // fresh placed nothing, so releasing its own content must leave the foreign image.
    fresh.releaseOwn();
    EXPECT_FALSE(clipboard->image().isNull());
}

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
