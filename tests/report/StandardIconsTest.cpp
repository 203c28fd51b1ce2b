// The window's buttons take the style's standard icons as they are shown:
// each must draw as the style's own icon draws at the button's size.

#include "StandardIcons.h"

#include <QApplication>
#include <QImage>
#include <QMetaEnum>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QImage Drawn(const QIcon& icon, int size, QIcon::Mode mode)
{
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(StandardIcons, DrawAsTheStylesIconAtTheSizeShown)
{
    // Kinds drawn from built-in images at one, two and three sizes, and one
    // that the style paints itself.
    const QStyle::StandardPixmap kinds[] = {
        QStyle::SP_FileIcon,          QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton,
        QStyle::SP_DriveNetIcon,      QStyle::SP_DriveFDIcon,      QStyle::SP_ComputerIcon,
        QStyle::SP_MediaPlay,         QStyle::SP_BrowserStop,      QStyle::SP_BrowserReload,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogInfoView, QStyle::SP_FileLinkIcon,    QStyle::SP_DialogHelpButton,
        QStyle::SP_ArrowBack,         QStyle::SP_ArrowForward,     QStyle::SP_DirHomeIcon,
        QStyle::SP_DialogCloseButton, QStyle::SP_MessageBoxInformation,
    };
    // Below the smallest image, between two, equal to one, above the largest.
    const int sizes[] = {12, 16, 20, 24, 32, 40, 200};
    const QMetaEnum names = QMetaEnum::fromType<QStyle::StandardPixmap>();
    for (QStyle::StandardPixmap kind : kinds) {
        const QIcon theStyles = QApplication::style()->standardIcon(kind);
        for (int size : sizes) {
            SCOPED_TRACE(testing::Message() << names.valueToKey(kind) << " at " << size << " px");
            const QIcon ours = ShownStandardIcon(nullptr, kind, QSize(size, size));
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                EXPECT_EQ(Drawn(ours, size, mode), Drawn(theStyles, size, mode)) << "mode " << mode;
        }
    }
}
