// Renders the program's scalable icon to a square PNG of one size, for the icon theme's fixed sizes:
// RenderIcon <icon.svg> <size> <output.png>. Run while building.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        QTextStream(stderr) << "usage: RenderIcon <icon.svg> <size> <output.png>\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || size < 1 || size > 4096) {
        QTextStream(stderr) << "RenderIcon: cannot render " << argv[1] << " at " << argv[2] << "\n";
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        QTextStream(stderr) << "RenderIcon: cannot write " << argv[3] << "\n";
        return 1;
    }
    return EXIT_SUCCESS;
}
