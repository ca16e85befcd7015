// What kind of picture a file holds and how wide it is for its height, read from
// the picture's own header only (PNG, JPEG, GIF, BMP, TIFF, SVG, and the
// metafiles office applications keep: SVM, WMF, EMF).
#pragma once

#include <optional>
#include <string_view>

enum class PictureFormat
{
    None, // no picture signature: not a picture, or a picture whose header is damaged
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
    Svg,
    Svm,
    Wmf,
    Emf,
};

// A picture's extent in its own units; only the ratio of the two matters.
struct PictureExtent
{
    double width = 0;
    double height = 0;
};

struct PictureHeader
{
    PictureFormat format = PictureFormat::None;
    std::optional<PictureExtent> extent; // missing when the header does not give it
};

// Reads the header of the regular file open at fd (from its start, never more
// than a bounded number of bytes, whatever the file claims).
[[nodiscard]] PictureHeader ReadPictureHeader(int fd);

// Whether a file name's extension (ASCII case-insensitive) is one of a picture
// format above, including "jpeg" and "tif".
[[nodiscard]] bool HasPictureExtension(std::string_view name);
