#pragma once

// Product settings shown by the About box, kept in one place.
namespace zelmar::product {

inline constexpr char kName[] = "Zelmar";
inline constexpr char kAuthors[] = "Copyright (c) 2026 the Zelmar authors";
inline constexpr char kOwnerNotice[] = "Zelmar belongs to its authors and is free software under the BSD 3-Clause licence.";
// The licence text installed beside the documentation.
inline constexpr char kLicencePath[] = "doc/zelmar/LICENSE";
// The links lead to the documentation installed with the program (paths
// under <prefix>/share), so that they work without a network.
inline constexpr char kSourcePagePath[] = "doc/zelmar";
inline constexpr char kHomePagePath[] = "doc/zelmar/index.html";

} // namespace zelmar::product
