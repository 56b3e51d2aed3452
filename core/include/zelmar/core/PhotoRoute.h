#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace zelmar {

// A deterministic image sequence over real photographs: a virtual camera
// sweeps each photograph (a scene) in a serpentine of overlapping views, then
// jumps to the next scene. Later passes revisit earlier scenes with another
// viewpoint (shift, rotation, scale, perspective), lighting, sensor noise,
// blur and JPEG re-compression; mirrored photographs (unless symmetric) are
// look-alike places never seen before; some scenes are never revisited. The ground truth of
// which image revisits which is known exactly.
class PhotoRoute {
public:
    // kHarsh: the strong changes pushed further, as they defeat a detector:
    // light (gain, offset, gamma), blur and a step aside of a fifth of a view.
    enum Changes { kMild = 0, kStrong = 1, kMixed = 2, kHarsh = 3 };

    struct Options {
        int images = 600;
        int width = 320;
        int height = 240;
        unsigned int seed = 1;
        Changes changes = kMild;
        // Share of the passes after the first tour that revisit a scene; the
        // others sweep look-alike scenes never seen before.
        double revisitShare = 0.7;
        // At most this many photographs are used (0: all).
        int maxPhotos = 0;
    };

    // photos: image files; those that cannot be read are left out.
    PhotoRoute(const std::vector<std::string>& photos, const Options& options);

    // The photographs of the Debian packages the route is made from, those
    // installed (see missingPhotosMessage()).
    static std::vector<std::string> installedPhotos();
    // Says which packages bring the photographs; empty when enough are installed.
    static std::string missingPhotosMessage();

    const Options& options() const { return _options; }
    // False when no photograph could be read: the route is empty.
    bool isValid() const { return !_scenes.empty(); }
    int imagesCount() const { return static_cast<int>(_views.size()); }
    int photosCount() const { return static_cast<int>(_scenes.size()); }
    // BGR image of id 1..imagesCount(); empty for another id.
    cv::Mat image(int id) const;
    // Earlier images of other passes showing the same place as image id:
    // their footprints on the scene overlap by a third of the smaller one or more.
    std::vector<int> revisitedIds(int id) const;
    // Share of the smaller footprint of images a and b on their scene that
    // both see; 0 for images of different scenes.
    double overlap(int a, int b) const;
    // Name of the photograph the image shows, "(mirrored)" for a look-alike.
    std::string sceneName(int id) const;

    // Writes "1.jpg", "2.jpg", ... and the ground truth file (the format of
    // DemoSequence) into directory, creating it. Refuses a directory that
    // holds other files than a former sequence. False with a reason on failure.
    bool write(const std::string& directory, std::string& error) const;

private:
    struct Scene {
        std::string name;
        cv::Mat image; // scaled so that a view covers about half of its width
        bool mirrorDiffers = true;
    };
    struct Pass {
        int scene = 0;   // index in _scenes
        int variant = 0; // 0 the photograph, 1 its mirror image (a look-alike)
        bool revisit = false;
        bool strong = false;
        double shiftX = 0, shiftY = 0, rotation = 0, scale = 1, keystone = 0;
        double gain = 1, bias = 0, gamma = 1, noise = 2, blur = 0;
        int jpegQuality = 90;
        unsigned int seed = 0;
    };
    struct View {
        int pass = 0;
        double x = 0, y = 0; // centre on the scene
    };
    void buildRoute();
    void addPass(Pass pass);
    cv::Rect2d footprint(const View& view) const;

    Options _options;
    std::vector<Scene> _scenes;
    std::vector<Pass> _passes;
    std::vector<View> _views;
};

// The ground truth seen through the memory's rehearsal: an image merged into
// a later one lives on as that place, so a loop closure to the place is right
// wherever an image it absorbed is. mergedInto: image id to the id of the
// image it was merged into (the "Parent_id" of that image's record).
std::map<int, std::vector<int>> truthOfMergedPlaces(const std::map<int, std::vector<int>>& truth,
                                                    const std::map<int, int>& mergedInto);

} // namespace zelmar
