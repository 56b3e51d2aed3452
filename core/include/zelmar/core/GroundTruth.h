#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelmar {

// Which images of a sequence show the same place, image ids counted from 1
// in source order. Read from any of the forms datasets publish:
//  - the list form of "GroundTruth.txt": one line per image, its id then the
//    ids of the earlier images of the same place ('#' or '%' starts a comment);
//  - an N x N matrix of 0 and 1 as text (spaces or tabs) or CSV (commas or
//    semicolons), row i for image i;
//  - the same matrix as a binary image (PNG or BMP), white for the same place.
// A matrix may be full, upper or lower triangular: cell (i, j) or (j, i) set
// makes images i and j the same place; the diagonal means nothing.
class GroundTruth {
public:
    enum class Form { kList, kTextMatrix, kImageMatrix };

    GroundTruth() = default;
    // sameAs: image id -> ids of earlier images of the same place, for
    // images 1..imagesCount (a missing id has none); the size is exact, as
    // a matrix's.
    GroundTruth(const std::map<int, std::set<int>>& sameAs, int imagesCount, Form form = Form::kTextMatrix);

    // Reads the file, its form told by its extension (.png, .bmp) and its
    // content. False with a reason naming the file and the fault.
    static bool read(const std::string& path, GroundTruth& truth, std::string& error);
    static bool readList(const std::string& path, GroundTruth& truth, std::string& error);
    static bool readTextMatrix(const std::string& path, GroundTruth& truth, std::string& error);
    static bool readImageMatrix(const std::string& path, GroundTruth& truth, std::string& error);

    int imagesCount() const { return _imagesCount; }
    Form form() const { return _form; }
    bool isEmpty() const { return _imagesCount == 0; }
    // Ids of the earlier images of the same place as image id.
    const std::set<int>& sameAs(int id) const;
    bool isSamePlace(int id, int earlierId) const;
    // True when image id shows a place seen before.
    bool isRevisit(int id) const { return !sameAs(id).empty(); }
    // Images up to lastId that revisit a place.
    int revisitsUpTo(int lastId) const;

    // The same truth with the given images no longer revisiting anything
    // (they are left out of a score), of the same size and form.
    GroundTruth withoutRevisits(const std::set<int>& images) const;
    // The map the window takes (image id -> earlier ids of the same place),
    // only images that revisit a place.
    std::map<int, std::set<int>> toSameAsMap() const;
    // The form scoreLoopClosures() takes.
    std::map<int, std::vector<int>> toRevisitLists() const;

    // False with a clear reason when the truth is not about a source of
    // imagesCount images: a matrix of another size, a list naming an image
    // past the end.
    bool matchesImagesCount(int imagesCount, std::string& error) const;

    // After a run on a source that could not tell its size (a video, a
    // device): false with the reason when a matrix ends before image lastId.
    bool coversImage(int lastId, std::string& error) const;

private:
    std::map<int, std::set<int>> _sameAs;
    int _imagesCount = 0;
    Form _form = Form::kList;
};

} // namespace zelmar
