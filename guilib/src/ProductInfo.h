#pragma once

// Product settings shown by the About box, kept in one place.
namespace zelmar::product {

inline constexpr char kName[] = "Zelmar";
inline constexpr char kAuthors[] = "The Zelmar developers";
inline constexpr char kOwnerNotice[] = "Zelmar is a project of the Brennic laboratory.";
inline constexpr char kSourcePageUrl[] = "https://zelmar.example.org/source";
inline constexpr char kHomePageUrl[] = "https://zelmar.example.org";

} // namespace zelmar::product
