/*
 * Flattens a QImage into RGBA bytes with their dimensions and carries the result over D-Bus as one
 * structure. toVariant builds the value and tags it with the id from metaType, whose registration
 * lets Qt find the two stream operators when the variant is marshalled.
 */
#include "qt/app/freedesktopimage.h"

#include <QDBusMetaType>

namespace {
const int CHANNELS = 4;
const int BITS_PER_SAMPLE = 8;
} // namespace

FreedesktopImage::FreedesktopImage(const QImage& img)
    : width(img.width()), height(img.height()), stride(img.width() * CHANNELS), hasAlpha(true), channels(CHANNELS),
      bitsPerSample(BITS_PER_SAMPLE)
{
    // Read through QRgb, so that the byte order is the format's whatever the host's.
    const QImage tmp = img.convertToFormat(QImage::Format_ARGB32);
    // Rows are packed without padding, which is what the stride of four bytes per pixel promises:
    // a 16 by 16 picture has stride 64 and 1024 bytes.
    image.resize(width * height * CHANNELS);
    char* pOut = image.data();
    for (int y = 0; y < height; y++) {
        const QRgb* scanLine = reinterpret_cast<const QRgb*>(tmp.constScanLine(y));
        for (int x = 0; x < width; x++) {
            const QRgb px = scanLine[x];
            *pOut++ = static_cast<char>(qRed(px));
            *pOut++ = static_cast<char>(qGreen(px));
            *pOut++ = static_cast<char>(qBlue(px));
            *pOut++ = static_cast<char>(qAlpha(px));
        }
    }
}

QDBusArgument& operator<<(QDBusArgument& a, const FreedesktopImage& i)
{
    // The bus order puts bits per sample before the channel count.
    a.beginStructure();
    a << i.width << i.height << i.stride << i.hasAlpha << i.bitsPerSample << i.channels << i.image;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, FreedesktopImage& i)
{
    // Fields must be read in exactly the order operator<< writes them.
    a.beginStructure();
    a >> i.width >> i.height >> i.stride >> i.hasAlpha >> i.bitsPerSample >> i.channels >> i.image;
    a.endStructure();
    return a;
}

int FreedesktopImage::metaType()
{
    static const int id = qDBusRegisterMetaType<FreedesktopImage>();
    return id;
}

QVariant FreedesktopImage::toVariant(const QImage& img)
{
    const FreedesktopImage fimg(img);
    // QVariant copies the value, so the local may go out of scope.
    return QVariant(FreedesktopImage::metaType(), &fimg);
}
