// The paths of a package's own parts, relative to its top folder.
#pragma once

#include <array>
#include <string_view>

constexpr std::string_view kMimetypePath = "mimetype";
constexpr std::string_view kContentPath = "content.xml";
constexpr std::string_view kStylesPath = "styles.xml";
constexpr std::string_view kManifestFolder = "META-INF";
constexpr std::string_view kManifestPath = "META-INF/manifest.xml";

// The files META-INF may hold; any other one makes office applications refuse the package.
constexpr std::array<std::string_view, 3> kManifestFolderFiles = {
    kManifestPath,
    "META-INF/documentsignatures.xml",
    "META-INF/macrosignatures.xml",
};

// The XML parts, in the order they are checked.
constexpr std::array<std::string_view, 5> kXmlParts = {
    kContentPath, kStylesPath, "meta.xml", "settings.xml", kManifestPath,
};

// What every OpenDocument media type begins with.
constexpr std::string_view kOpenDocumentPrefix = "application/vnd.oasis.opendocument.";

// The XML passes over a package's parts keep at most this many open elements:
// the parser holds every open element, so deeper nesting would cost memory in
// proportion to the depth (4 million open elements took 550 MiB). A part nested
// deeper is not an office document's: it is taken for malformed.
constexpr int kMaxOpenElements = 10000;
