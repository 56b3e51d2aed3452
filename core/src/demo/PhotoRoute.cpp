/*
 * Turns installed photographs into a repeatable camera route with known revisits. The constructor
 * scales each readable photo to a scene, then lays passes over the scenes: first visits, mirrored
 * look-alikes and revisits under changed conditions, each pass split into a grid of views.
 * Pictures are rendered on demand from the stored view and pass, while the truth comes from the
 * geometry of the views alone. Image ids start at 1, so id n is view n - 1. Randomness comes from
 * seeded generators, so adding, removing or reordering a draw in the route changes what follows
 * it.
 */
#include "zelmar/core/PhotoRoute.h"

#include "zelmar/core/GuardedImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UFile.h>

#include "demo/SequenceWriter.h"

#include "zelmar/core/DemoSequence.h"

namespace zelmar {

namespace {

// A view sees this share of the scene's width; consecutive views overlap by half.
constexpr double kViewsPerSceneWidth = 2.2;
// Steps are fractions of the view's size: before jitter, neighbouring columns share 60% of their
// width and neighbouring rows 40% of their height.
constexpr double kStepX = 0.4;
constexpr double kStepY = 0.6;
// A third of a view seen again is a revisit: consecutive views already
// share half of theirs.
constexpr double kRevisitOverlap = 1.0 / 3.0;
// A photo whose thumbnail correlates with its own mirror image at this level or above gets no
// mirrored variant.
constexpr float kSymmetricCorrelation = 0.8f;

// Photographs (not drawings) of two wallpaper packages: nature close-ups,
// water, forest, architecture, repetitive and texture-poor scenes.
const char* const kMatePhotos[] = {"Aqua", "Blinds", "Dune",     "FreshFlower", "Garden", "GreenMeadow",
                                   "LadyBird", "RainDrops", "Storm", "TwoWings",   "Wood",   "YellowFlower"};
const char* const kPlasmaPhotos[] = {"BytheWater", "ColdRipple", "DarkestHour", "EveningGlow",
                                     "FallenLeaf", "Grey",       "Kite",        "OneStandsOut",
                                     "Path",       "summer_1am", "ColorfulCups"};
constexpr const char* kMateDirectory = "/usr/share/backgrounds/mate/nature/";
constexpr const char* kPlasmaDirectory = "/usr/share/wallpapers/";
// Used for the message alone: the constructor works with fewer photos.
constexpr int kMinPhotos = 8;

std::string plasmaFile(const std::string& name)
{
    // The smallest size that is still larger than the scene.
    const std::string images = std::string(kPlasmaDirectory) + name + "/contents/images/";
    // Tried from small to large, the first one present wins; an empty result makes the caller
    // leave the wallpaper out.
    for (const char* size : {"1280x800.jpg", "2560x1600.jpg"})
        if (UFile::exists(images + size))
            return images + size;
    return std::string();
}

// The double parameters select the floating-point draw; with integers 0 and 1 the generator would
// return 0 every time. An empty range returns low but still advances the generator.
double uniform(cv::RNG& rng, double low, double high)
{
    return rng.uniform(low, high);
}

} // namespace

// The order follows the tables, not the disk, so the same installed files give the same scene
// order and thus the same route for a seed.
std::vector<std::string> PhotoRoute::installedPhotos()
{
    std::vector<std::string> photos;
    for (const char* name : kMatePhotos) {
        const std::string path = std::string(kMateDirectory) + name + ".jpg";
        if (UFile::exists(path))
            photos.push_back(path);
    }
    for (const char* name : kPlasmaPhotos) {
        const std::string path = plasmaFile(name);
        if (!path.empty())
            photos.push_back(path);
    }
    return photos;
}

// An empty string means that enough photographs are there.
std::string PhotoRoute::missingPhotosMessage()
{
    if (static_cast<int>(installedPhotos().size()) >= kMinPhotos)
        return std::string();
    return "the photographs of the Debian packages mate-backgrounds and plasma-workspace-wallpapers are not "
           "installed (apt-get install mate-backgrounds plasma-workspace-wallpapers, or scripts/deps.sh)";
}

PhotoRoute::PhotoRoute(const std::vector<std::string>& photos, const Options& options) : _options(options)
{
    _options.width = std::max(32, _options.width);
    _options.height = std::max(24, _options.height);
    _options.images = std::max(0, _options.images);
    _options.revisitShare = std::clamp(_options.revisitShare, 0.0, 1.0);
    const double sceneWidth = kViewsPerSceneWidth * _options.width;
    const double sceneHeight = 2.0 * _options.height;
    for (const std::string& path : photos) {
        // The limit counts scenes that loaded, not paths tried, so an unreadable photo does not
        // use up a place; 0 or less means no limit.
        if (_options.maxPhotos > 0 && static_cast<int>(_scenes.size()) >= _options.maxPhotos)
            break;
        if (!UFile::exists(path))
            continue;
        std::string reason;
        const cv::Mat photo = GuardedImageDecoder(cv::IMREAD_COLOR).readFile(path, reason);
        if (photo.empty())
            continue;
        // The larger ratio makes the scene cover both wanted sides. For 640x480 views the target
        // is 1408x960: a 2560x1600 photo gives max(0.55, 0.6) = 0.6 and a scene of 1536x960.
        const double scale = std::max(sceneWidth / photo.cols, sceneHeight / photo.rows);
        Scene scene;
        // From .../wallpapers/Kite/contents/images/2560x1600.jpg, three steps up lead to the
        // folder Kite, where the stem would give 2560x1600 for many scenes.
        const std::filesystem::path file(path);
        // Plasma wallpapers share their file names: the folder names them.
        scene.name = path.find("/contents/images/") != std::string::npos
                         ? file.parent_path().parent_path().parent_path().filename().string()
                         : file.stem().string();
        cv::resize(photo, scene.image, cv::Size(), scale, scale, cv::INTER_AREA);
        // The mirror image of a symmetric photograph (a pier seen head-on)
        // is the same picture, no look-alike.
        cv::Mat thumbnail, mirrored, correlation;
        cv::cvtColor(photo, thumbnail, cv::COLOR_BGR2GRAY);
        // At this size fine texture is gone and the comparison is about the layout of the picture.
        cv::resize(thumbnail, thumbnail, cv::Size(80, 50), 0, 0, cv::INTER_AREA);
        cv::flip(thumbnail, mirrored, 1);
        // Template and image have the same size, so the result is a single value, read at (0, 0).
        cv::matchTemplate(thumbnail, mirrored, correlation, cv::TM_CCOEFF_NORMED);
        scene.mirrorDiffers = correlation.at<float>(0, 0) < kSymmetricCorrelation;
        _scenes.push_back(std::move(scene));
    }
    // Without a scene the route would have no place to draw a revisit from.
    if (!_scenes.empty())
        buildRoute();
}

void PhotoRoute::addPass(Pass pass)
{
    const cv::Mat& scene = _scenes[static_cast<size_t>(pass.scene)].image;
    const double w = _options.width, h = _options.height;
    // A 1536x960 scene with 640x480 views gives 896 / 256 = 3.5, so 4 columns, and 480 / 288 =
    // 1.67, so 2 rows: 8 views a pass. At least one view comes out, which the loop in buildRoute()
    // needs to end.
    const int columns = std::max(1, static_cast<int>((scene.cols - w) / (kStepX * w)) + 1);
    const int rows = std::max(1, static_cast<int>((scene.rows - h) / (kStepY * h)) + 1);
    // The index this pass gets when it is appended below; the views refer to it by number.
    const int passIndex = static_cast<int>(_passes.size());
    cv::RNG rng(pass.seed);
    const double jitter = pass.revisit ? 0.02 * w : 0.0;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < columns; ++k) {
            // With 4 columns the second row runs 3, 2, 1, 0, so the step between rows stays in the
            // same column and consecutive views keep overlapping.
            const int c = r % 2 ? columns - 1 - k : k; // serpentine
            View view;
            view.pass = passIndex;
            view.x = w / 2 + c * kStepX * w + pass.shiftX + uniform(rng, -jitter, jitter);
            view.y = h / 2 + r * kStepY * h + pass.shiftY + uniform(rng, -jitter, jitter);
            // Keeps an unscaled, unrotated view inside the scene. The bounds are in order because
            // a scene is about twice the view's size or more; rotation or a scale below 1 can
            // still reach past the edge, which image() fills by reflection.
            view.x = std::clamp(view.x, w / 2, scene.cols - w / 2);
            view.y = std::clamp(view.y, h / 2, scene.rows - h / 2);
            _views.push_back(view);
        }
    }
    _passes.push_back(pass);
}

void PhotoRoute::buildRoute()
{
    cv::RNG rng(0x9e3779b9u ^ _options.seed);
    const int sceneCount = static_cast<int>(_scenes.size());
    auto shuffled = [&](int n) {
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = i;
        // Fisher-Yates shuffle: the upper bound of the draw is excluded, so i + 1 lets an element
        // stay where it is.
        for (int i = n - 1; i > 0; --i)
            std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(rng.uniform(0, i + 1))]);
        return order;
    };
    // Every (scene, variant) once first, clean; look-alike variants later.
    std::vector<std::pair<int, int>> seen;
    std::vector<std::pair<int, int>> unseen;
    // A mirrored photograph is another place; flipped upside down it would
    // only be a rotated view, which a rotation-invariant detector rightly
    // recognises.
    for (int s : shuffled(sceneCount))
        if (_scenes[static_cast<size_t>(s)].mirrorDiffers)
            unseen.emplace_back(s, 1);
    // Also enters the place in seen, from which the revisits are drawn.
    auto firstVisit = [&](int scene, int variant) {
        Pass pass;
        pass.scene = scene;
        pass.variant = variant;
        pass.seed = rng.next();
        pass.jpegQuality = 90;
        addPass(pass);
        seen.emplace_back(scene, variant);
    };
    // Passes are added whole, so the count is checked before each one: a short route may leave
    // scenes out, and the last pass may overshoot.
    for (int s : shuffled(sceneCount)) {
        if (imagesCount() >= _options.images)
            break;
        firstVisit(s, 0);
    }
    while (imagesCount() < _options.images) {
        // Once the mirrored scenes are used up, every further pass is a revisit, even with a share
        // of 0.
        const bool revisit = unseen.empty() || uniform(rng, 0.0, 1.0) < _options.revisitShare;
        if (!revisit) {
            firstVisit(unseen.front().first, unseen.front().second);
            unseen.erase(unseen.begin());
            continue;
        }
        // Not empty here: a route that still lacks images has made at least one first visit above.
        const auto& place = seen[static_cast<size_t>(rng.uniform(0, static_cast<int>(seen.size())))];
        Pass pass;
        pass.scene = place.first;
        pass.variant = place.second;
        pass.revisit = true;
        const bool harsh = _options.changes == kHarsh;
        // Harsh implies strong, so settings without a harsh value of their own (rotation, scale,
        // keystone, JPEG quality) take the strong one. Mixed draws 0 or 1, an even chance for each
        // revisit.
        pass.strong = harsh || _options.changes == kStrong || (_options.changes == kMixed && rng.uniform(0, 2) == 1);
        const double w = _options.width;
        const bool strong = pass.strong;
        // For a width of 640, up to 128, 76.8 or 38.4 scene pixels either way; the vertical shift
        // uses the width too.
        const double shift = (harsh ? 0.2 : strong ? 0.12 : 0.06) * w;
        pass.shiftX = uniform(rng, -shift, shift);
        pass.shiftY = uniform(rng, -shift, shift);
        pass.rotation = strong ? uniform(rng, -6.0, 6.0) : uniform(rng, -3.0, 3.0);
        // Drawn evenly in the logarithm: 0.8 and 1.25 are reciprocals, so shrinking and enlarging
        // are equally likely.
        pass.scale = strong ? std::exp(uniform(rng, std::log(0.8), std::log(1.25))) : uniform(rng, 0.9, 1.1);
        pass.keystone = strong ? 0.04 : 0.02;
        pass.gain = harsh ? uniform(rng, 0.45, 1.6) : strong ? uniform(rng, 0.6, 1.4) : uniform(rng, 0.8, 1.2);
        pass.bias = harsh ? uniform(rng, -45.0, 45.0) : strong ? uniform(rng, -30.0, 30.0) : uniform(rng, -15.0, 15.0);
        pass.gamma = harsh ? uniform(rng, 0.6, 1.5) : strong ? uniform(rng, 0.75, 1.3) : uniform(rng, 0.9, 1.1);
        pass.noise = harsh ? 8.0 : strong ? 7.0 : 3.0;
        pass.blur = harsh ? uniform(rng, 1.0, 2.5) : strong ? uniform(rng, 0.5, 1.5) : uniform(rng, 0.0, 0.7);
        pass.jpegQuality = strong ? rng.uniform(25, 50) : rng.uniform(60, 86);
        pass.seed = rng.next();
        addPass(pass);
    }
    // Cuts the overshoot of the last pass. Passes stay untouched, so the indices held by the views
    // remain valid.
    _views.resize(static_cast<size_t>(std::min(imagesCount(), _options.images)));
}

// The patch of scene a view covers, upright: rotation and corner shifts are left out. A scale of
// 0.8 makes a 640 wide view cover 800 scene pixels.
cv::Rect2d PhotoRoute::footprint(const View& view) const
{
    const Pass& pass = _passes[static_cast<size_t>(view.pass)];
    const double w = _options.width / pass.scale, h = _options.height / pass.scale;
    return cv::Rect2d(view.x - w / 2, view.y - h / 2, w, h);
}

double PhotoRoute::overlap(int a, int b) const
{
    if (a < 1 || b < 1 || a > imagesCount() || b > imagesCount())
        return 0.0;
    const View& va = _views[static_cast<size_t>(a - 1)];
    const View& vb = _views[static_cast<size_t>(b - 1)];
    const Pass& pa = _passes[static_cast<size_t>(va.pass)];
    const Pass& pb = _passes[static_cast<size_t>(vb.pass)];
    // A mirrored variant has its coordinates in the flipped picture, so comparing them with the
    // plain one would be meaningless.
    if (pa.scene != pb.scene || pa.variant != pb.variant)
        return 0.0;
    const cv::Rect2d fa = footprint(va), fb = footprint(vb);
    // Divided by the smaller area, so a close view lying wholly inside a wider one counts as 1.
    return (fa & fb).area() / std::min(fa.area(), fb.area());
}

std::vector<int> PhotoRoute::revisitedIds(int id) const
{
    std::vector<int> ids;
    if (id < 1 || id > imagesCount())
        return ids;
    const int pass = _views[static_cast<size_t>(id - 1)].pass;
    // Looks back only, and skips the view's own pass, whose neighbours overlap without being a
    // return. Equal views half a width apart share 0.5 and count; half a width and half a height
    // apart they share 0.25 and do not.
    for (int j = 1; j < id; ++j)
        if (_views[static_cast<size_t>(j - 1)].pass != pass && overlap(id, j) >= kRevisitOverlap)
            ids.push_back(j);
    return ids;
}

std::string PhotoRoute::sceneName(int id) const
{
    if (id < 1 || id > imagesCount())
        return std::string();
    const Pass& pass = _passes[static_cast<size_t>(_views[static_cast<size_t>(id - 1)].pass)];
    return _scenes[static_cast<size_t>(pass.scene)].name + (pass.variant ? " (mirrored)" : "");
}

cv::Mat PhotoRoute::image(int id) const
{
    if (id < 1 || id > imagesCount())
        return cv::Mat();
    const View& view = _views[static_cast<size_t>(id - 1)];
    const Pass& pass = _passes[static_cast<size_t>(view.pass)];
    // A generator of its own for each id: the picture does not depend on which images were
    // rendered before, and views of one pass differ in corners and noise.
    cv::RNG rng(pass.seed + 7919u * static_cast<unsigned int>(id));
    const double w = _options.width, h = _options.height;

    // View corners on the scene: rotated, scaled, then each moved a little
    // (a slightly different viewpoint makes a perspective change).
    const double angle = pass.rotation * CV_PI / 180.0;
    // Dividing by the scale makes a scale above 1 cover less of the scene, so things appear
    // larger.
    const double c = std::cos(angle) / pass.scale, s = std::sin(angle) / pass.scale;
    const cv::Point2f viewCorners[4] = {{0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)},
                                        {0, static_cast<float>(h)}};
    cv::Point2f sceneCorners[4];
    const double move = pass.keystone * w / pass.scale;
    for (int k = 0; k < 4; ++k) {
        const double u = viewCorners[k].x - w / 2, v = viewCorners[k].y - h / 2;
        sceneCorners[k] = cv::Point2f(static_cast<float>(view.x + c * u - s * v + uniform(rng, -move, move)),
                                      static_cast<float>(view.y + s * u + c * v + uniform(rng, -move, move)));
    }
    const cv::Mat toScene = cv::getPerspectiveTransform(viewCorners, sceneCorners);
    // This header shares its pixels with the stored scene, so the flip below goes to a separate
    // matrix; in place it would turn the scene for later images too.
    cv::Mat source = _scenes[static_cast<size_t>(pass.scene)].image;
    if (pass.variant) {
        // Look-alikes: the same textures and colours, another layout.
        cv::Mat mirrored;
        cv::flip(source, mirrored, 1);
        source = mirrored;
    }
    cv::Mat view8;
    // The transform already leads from view to scene, which the inverse-map flag tells OpenCV;
    // without it the matrix would be inverted first.
    cv::warpPerspective(source, view8, toScene, cv::Size(_options.width, _options.height),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT101);

    // Lighting (gain, offset, gamma), blur, sensor noise, then JPEG.
    cv::Mat lut(1, 256, CV_8U);
    // Gamma comes first, then gain and bias, clipped to 0..255. With gamma 1, gain 1.2 and bias
    // 10, level 128 becomes 164 and level 255 stays 255.
    for (int i = 0; i < 256; ++i)
        lut.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::pow(i / 255.0, pass.gamma) * pass.gain + pass.bias);
    cv::LUT(view8, lut, view8);
    // The kernel size is derived from the blur, which must be positive for that; mild revisits can
    // draw values close to 0.
    if (pass.blur > 0.05)
        cv::GaussianBlur(view8, view8, cv::Size(), pass.blur);
    // Signed 16 bits keep the negative half of the noise; the conversion back to 8 bits clips the
    // sum.
    cv::Mat noise(view8.size(), CV_16SC3), noisy;
    rng.fill(noise, cv::RNG::NORMAL, 0, pass.noise);
    view8.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(view8, CV_8UC3);
    std::vector<uchar> encoded;
    cv::imencode(".jpg", view8, encoded, {cv::IMWRITE_JPEG_QUALITY, pass.jpegQuality});
    return cv::imdecode(encoded, cv::IMREAD_COLOR);
}

bool PhotoRoute::write(const std::string& directory, std::string& error) const
{
    return writeImageSequence(
        directory, imagesCount(), [this](int id) { return image(id); },
        [this](int id) { return revisitedIds(id); }, error);
}

// Adds to each true id the places it was merged into, so that recognising the merged place counts
// as well. With 2 merged into 5 and 5 into 7, a truth of {2} becomes {2, 5, 7}.
std::map<int, std::vector<int>> truthOfMergedPlaces(const std::map<int, std::vector<int>>& truth,
                                                    const std::map<int, int>& mergedInto)
{
    std::map<int, std::vector<int>> expanded;
    for (const auto& t : truth) {
        // Creates the entry even for an empty list, so images without a revisit keep their key.
        std::vector<int>& ids = expanded[t.first];
        for (int id : t.second) {
            ids.push_back(id);
            // Merges only go forward: the chain ends.
            for (auto it = mergedInto.find(id); it != mergedInto.end() && it->second > id;
                 it = mergedInto.find(it->second))
                ids.push_back(it->second);
        }
        // Chains can meet in the same place, and unique() drops only adjacent duplicates, hence
        // the sort first.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return expanded;
}

} // namespace zelmar
