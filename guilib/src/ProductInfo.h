#pragma once

// Product settings shown by the About box, kept in one place.
namespace zelmar::product {

inline constexpr char kName[] = "Zelmar";
inline constexpr char kAuthors[] = "The Zelmar developers";
inline constexpr char kOwnerNotice[] = "Zelmar is a project of the Brennic laboratory.";
// The links lead to the documentation installed with the program (paths
// under <prefix>/share), so that they work without a network.
inline constexpr char kSourcePagePath[] = "doc/zelmar";
inline constexpr char kHomePagePath[] = "doc/zelmar/index.html";

} // namespace zelmar::product
