// The size of a presentation's slides as its styles.xml gives it: the page
// layout of the master page its slides use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SlidePage
{
    double widthCm = 0;
    double heightCm = 0;
    std::string masterName; // the master page that gives this size
};

// The master page the built-in content.xml names for its slide.
inline constexpr std::string_view kTemplateMasterName = "Default";

// The slides' page when styles.xml is gone: the size office applications give a
// presentation that names no page layout (measured: 28 cm by 15.75 cm).
SlidePage TemplateSlidePage();

// Reads the styles.xml open at fd with expat: the page layout of the master
// page named "Default" (the one the built-in content.xml names), else of the
// first master page. Nothing when the part is not well-formed or names no
// usable width and height (lengths in cm, mm, in, pt or pc).
[[nodiscard]] std::optional<SlidePage> ReadSlidePage(int fd);
