#include "StandardIcons.h"

#include "DravikCommonGraphics.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

namespace {

// The built-in images from which the default style makes each kind's icon:
// the images' base name and the sizes the style puts into the icon.
struct TBuiltInIcon
{
    QStyle::StandardPixmap kind;
    const char* name;
    std::initializer_list<int> sizes;
};

const TBuiltInIcon kBuiltInIcons[] = {
    {QStyle::SP_ArrowBack, "left", {16, 32, 128}},
    {QStyle::SP_ArrowForward, "right", {16, 32, 128}},
    {QStyle::SP_BrowserReload, "refresh", {24, 32}},
    {QStyle::SP_BrowserStop, "stop", {24, 32}},
    {QStyle::SP_ComputerIcon, "computer", {16}},
    {QStyle::SP_DialogCloseButton, "standardbutton-close", {16, 32, 128}},
    {QStyle::SP_DialogHelpButton, "standardbutton-help", {16, 32, 128}},
    {QStyle::SP_DialogOpenButton, "standardbutton-open", {16, 32, 128}},
    {QStyle::SP_DialogSaveButton, "standardbutton-save", {16, 32, 128}},
    {QStyle::SP_DirHomeIcon, "dirclosed", {16, 32, 128}},
    {QStyle::SP_DriveFDIcon, "floppy", {16}},
    {QStyle::SP_DriveNetIcon, "networkdrive", {16}},
    {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
    {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
    {QStyle::SP_FileDialogInfoView, "fileinfo", {16, 32, 128}},
    {QStyle::SP_FileDialogListView, "viewlist", {16, 32, 128}},
    {QStyle::SP_FileIcon, "file", {16, 32, 128}},
    {QStyle::SP_FileLinkIcon, "filelink", {16, 32, 128}},
    {QStyle::SP_MediaPlay, "media-play", {16, 32}},
};

// The size an icon of these square sizes draws at `shown` from: the smallest
// that covers it, else the largest (the icon scales down, never up).
int PickedSize(std::initializer_list<int> sizes, QSize shown)
{
    const int need = std::max(shown.width(), shown.height());
    int covering = 0;
    int largest = 0;
    for (int s : sizes) {
        largest = std::max(largest, s);
        if (s >= need && (covering == 0 || s < covering))
            covering = s;
    }
    return covering ? covering : largest;
}

// Whether the style at hand makes its icons from the images above.
bool DrawsBuiltInImages(const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 &&
           (!QGuiApplication::desktopSettingsAware() || QIcon::themeName().isEmpty()) &&
           qApp->devicePixelRatio() == 1.0;
}

} // namespace

QIcon ShownStandardIcon(const QWidget* widget, QStyle::StandardPixmap kind, QSize shown)
{
    const auto* known = std::find_if(std::begin(kBuiltInIcons), std::end(kBuiltInIcons),
                                     [kind](const TBuiltInIcon& icon) { return icon.kind == kind; });
    if (known != std::end(kBuiltInIcons) && DrawsBuiltInImages(widget)) {
        const int size = PickedSize(known->sizes, shown);
        const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                 .arg(QLatin1String(known->name))
                                 .arg(size);
        // Read as what it is: a reader left to find the format asks every image plugin first,
        // loading each of them. The image is read when the icon is first drawn or measured (a
        // run that ends by itself may never draw it); one that is not the image wanted gives
        // way to the style's own icon.
        return IconMadeWhenUsed([file, kind, size, widget = QPointer<const QWidget>(widget)] {
            QImageReader reader(file, "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.size() == QSize(size, size) ? reader.read() : QImage();
            if (!image.isNull())
                return QIcon(QPixmap::fromImage(image));
            const QStyle* style = widget ? widget->style() : QApplication::style();
            return style->standardIcon(kind, nullptr, widget.data());
        });
    }
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->standardIcon(kind, nullptr, widget);
}
