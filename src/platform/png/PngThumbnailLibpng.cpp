// PngThumbnail on libpng.
#include "platform/PngThumbnail.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace {

// A damaged picture is an answer, not a message: libpng's own handlers would print to stderr.
[[noreturn]] void failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

void readFrom(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (source->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "short read");
}

// The sums of one row of the small picture, premultiplied, and how many pixels went into each.
struct Folding {
    int width = 0;
    std::vector<quint64> sums; // four per pixel
    std::vector<quint32> counts;
    std::vector<int> column; // small-picture column of each source column
};

void emitRow(Folding& f, QImage& out, int y)
{
    uchar* line = out.scanLine(y);
    for (int x = 0; x < f.width; ++x) {
        const quint32 n = f.counts[size_t(x)];
        for (int c = 0; c < 4; ++c)
            line[x * 4 + c] = n ? uchar((f.sums[size_t(x) * 4 + c] + n / 2) / n) : 0;
    }
    std::fill(f.sums.begin(), f.sums.end(), 0);
    std::fill(f.counts.begin(), f.counts.end(), 0);
}

// libpng reports errors by longjmp: everything with a destructor lives in the caller, and this
// function holds only plain data across setjmp.
bool decode(QIODevice* source, int side, QImage* out, std::vector<png_byte>* row, Folding* f)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, readFrom);
    // The size is checked here, not by libpng's default limit on the width and height.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // PNG keeps both sides below 2^31.
    QSize small {int(width), int(height)};
    if (std::max(width, height) > png_uint_32(side))
        small = small.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const int smallWidth = small.width();
    const int smallHeight = small.height();
    *out = QImage(smallWidth, smallHeight, QImage::Format_RGBA8888_Premultiplied);
    if (out->isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    row->resize(size_t(width) * 4);
    f->width = smallWidth;
    f->sums.assign(size_t(smallWidth) * 4, 0);
    f->counts.assign(size_t(smallWidth), 0);
    f->column.resize(width);
    for (png_uint_32 x = 0; x < width; ++x)
        f->column[x] = int(quint64(x) * quint64(smallWidth) / width);
    int current = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row->data(), nullptr);
        const int target = int(quint64(y) * quint64(smallHeight) / height);
        if (target != current) {
            emitRow(*f, *out, current);
            current = target;
        }
        const png_byte* p = row->data();
        for (png_uint_32 x = 0; x < width; ++x, p += 4) {
            const size_t at = size_t(f->column[x]);
            const quint32 a = p[3];
            f->sums[at * 4] += quint32(p[0]) * a / 255;
            f->sums[at * 4 + 1] += quint32(p[1]) * a / 255;
            f->sums[at * 4 + 2] += quint32(p[2]) * a / 255;
            f->sums[at * 4 + 3] += a;
            ++f->counts[at];
        }
    }
    emitRow(*f, *out, current);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

namespace PngThumbnail {

std::optional<QImage> read(QIODevice* source, int side)
{
    if (!source || side <= 0)
        return std::nullopt;
    QImage out;
    std::vector<png_byte> row;
    Folding folding;
    if (!decode(source, side, &out, &row, &folding))
        return std::nullopt;
    return out;
}

} // namespace PngThumbnail
