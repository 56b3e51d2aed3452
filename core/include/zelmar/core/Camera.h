#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <korvo/UEventsHandler.h>
#include <korvo/UThreadNode.h>
#include <korvo/UTimer.h>

#include "zelmar/core/Parameters.h"

namespace cv {
class VideoCapture;
}

namespace zelmar {

// Work applied by a camera to every captured image before it is posted.
class CamPostTreatment {
public:
    virtual ~CamPostTreatment();
    // Fills keypoints and descriptors (one row per keypoint) for the image.
    virtual void process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) = 0;
};

// Extracts keypoints and their descriptors with the detector of
// "Kp/DetectorStrategy", keeping the "Kp/WordsPerImage" strongest (0 keeps
// all) inside the region of interest of "Kp/RoiRatios".
class CamKeypointTreatment : public CamPostTreatment {
public:
    explicit CamKeypointTreatment(const ParametersMap& parameters);
    ~CamKeypointTreatment() override;
    void process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) override;
    // Adopts the parameters present in the map; others keep their value.
    void parseParameters(const ParametersMap& parameters);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The pixel rectangle left for keypoints once the left, right, top and bottom
// ratios of the image are cut away; the whole image when the ratios are not
// four numbers in [0, 1) leaving a non-empty area (ok is then false).
cv::Rect computeRoi(const std::string& roiRatios, const cv::Size& imageSize, bool* ok = nullptr);

// An image source running its own capture thread. It posts an ImageEvent per
// image at the image rate (0: as fast as possible), obeys CameraEvent
// commands (pause toggle, image rate and auto restart) and posts
// CameraEvent() when a finite source runs out without auto restart.
class Camera : public UThreadNode, public UEventsHandler {
public:
    ~Camera() override;

    // Largest width or height a camera delivers or resizes to: beyond it an
    // image needs gigabytes and the keypoint treatment far more.
    static constexpr unsigned int kMaxImageSide = 16384;

    // Opens the source; true on success. Called once before start().
    virtual bool init() = 0;
    // Why the last init() failed, as the log says it; empty after a success.
    const std::string& initError() const { return _initError; }
    // Takes ownership of the treatment (null removes it).
    void setPostThreatement(CamPostTreatment* treatment);

    // False from the moment a finite source announced its end, so that the
    // receiver of that notice never finds the camera still capturing.
    bool isCapturing() const { return isRunning() && !_paused && !_ended; }
    bool isPaused() const { return !isCapturing(); }
    // The next image, resized to the requested size; empty at the end. Its
    // position in the source (from 1) goes to id. Not for use while the
    // capture thread runs.
    cv::Mat takeImage(int* id = nullptr);

    float getImageRate() const { return _imageRate; }
    // Negative rates are refused (the rate is kept).
    void setImageRate(float imageRate);
    bool isAutoRestart() const { return _autoRestart; }
    void setAutoRestart(bool autoRestart) { _autoRestart = autoRestart; }
    unsigned int getImageWidth() const { return _imageWidth; }
    unsigned int getImageHeight() const { return _imageHeight; }

    // At image rate 0, a finite source waits while this many of its images
    // are posted and not taken up by their receiver yet (one waits while
    // another is processed): it neither floods the receiver's queue nor has
    // images dropped from it. A live source never waits: its receiver's
    // buffer drops the oldest.
    static constexpr long kMaxImagesOnTheirWay = 1;
    // Images posted and not taken up yet.
    long imagesOnTheirWay() const { return _receipt.use_count() - 1; }

protected:
    Camera(float imageRate, bool autoRestart, unsigned int imageWidth, unsigned int imageHeight);

    // The next image of the source in its own size with its position in the
    // source (from 1); empty at the end.
    virtual cv::Mat captureImage(int& id) = 0;
    // Goes back to the first image for an auto restart; true on success.
    virtual bool rewind() { return init(); }
    // The source has an end (files, a database), as opposed to a live device.
    virtual bool isFinite() const { return true; }
    // The start of every init(): forgets the last failure and refuses a
    // requested size beyond kMaxImageSide.
    bool beginInit();
    // Logs the reason of a failed init() and keeps it for initError().
    bool failInit(const std::string& reason);

    // Leaves the bus, then stops and joins the capture thread: the first
    // statement of every camera's destructor, so that neither the bus nor
    // the thread reaches a half-destroyed camera.
    void shutdown();

    void handleEvent(UEvent* event) override;
    void mainLoopBegin() override;
    void mainLoop() override;

private:
    std::atomic<float> _imageRate;
    std::atomic<bool> _autoRestart;
    std::atomic<bool> _paused{false};
    std::atomic<bool> _ended{false};
    const unsigned int _imageWidth;
    const unsigned int _imageHeight;
    // Held while the capture thread runs the treatment.
    std::mutex _treatmentMutex;
    std::unique_ptr<CamPostTreatment> _postTreatment;
    UTimer _frameTimer;
    bool _firstFrame = true;
    std::string _initError;
    // Shared with every image posted (see ImageEvent::receipt()).
    std::shared_ptr<const void> _receipt = std::make_shared<char>();
};

// The image files of a directory, in natural order of their names
// ("1.png" before "10.png").
class CameraImages : public Camera {
public:
    // startAt is the 1-based position of the first image (0 also means the
    // first); refreshDir lists the directory again when its images ran out.
    CameraImages(const std::string& path, int startAt = 1, bool refreshDir = false, float imageRate = 0,
                 bool autoRestart = false, unsigned int imageWidth = 0, unsigned int imageHeight = 0);
    ~CameraImages() override;
    bool init() override;
    const std::string& getPath() const { return _path; }
    // Number of images found by the listings so far.
    std::size_t imagesCount() const;
    // True for the file extensions read as images (any case).
    static bool isImageFileName(const std::string& fileName);

protected:
    cv::Mat captureImage(int& id) override;

private:
    // Appends the image files not listed yet; the number appended.
    std::size_t refreshList();

    std::string _path;
    int _startAt;
    bool _refreshDir;
    mutable std::mutex _filesMutex;
    std::vector<std::string> _fileNames;
    std::set<std::string> _knownNames;
    std::size_t _next = 0;
};

// A video file or a USB device, through OpenCV's video input.
class CameraVideo : public Camera {
public:
    CameraVideo(const std::string& path, float imageRate = 0, bool autoRestart = false, unsigned int imageWidth = 0,
                unsigned int imageHeight = 0);
    CameraVideo(int usbDevice, float imageRate = 0, bool autoRestart = false, unsigned int imageWidth = 0,
                unsigned int imageHeight = 0);
    ~CameraVideo() override;
    bool init() override;

protected:
    cv::Mat captureImage(int& id) override;
    bool isFinite() const override { return _usbDevice < 0; }

private:
    std::string _path;
    int _usbDevice;
    std::unique_ptr<cv::VideoCapture> _capture;
    // The frame read by init() to prove the source readable.
    cv::Mat _firstFrame;
    int _frameId = 0;
    // The frames a file says it holds (0 when it does not say): a file that
    // ends before them is said to be cut.
    int _declaredFrames = 0;
};

// The raw images stored in a memory database (see DatabaseSchema.h), in id
// order; ignoreChildren skips the nodes merged into another node.
class CameraDatabase : public Camera {
public:
    CameraDatabase(const std::string& path, bool ignoreChildren = false, float imageRate = 0, bool autoRestart = false,
                   unsigned int imageWidth = 0, unsigned int imageHeight = 0);
    ~CameraDatabase() override;
    bool init() override;
    // Ids of the images found by init().
    std::vector<int> imageIds() const { return _ids; }

protected:
    cv::Mat captureImage(int& id) override;
    bool rewind() override;

private:
    struct Connection;
    std::string _path;
    bool _ignoreChildren;
    std::unique_ptr<Connection> _db;
    std::vector<int> _ids;
    std::size_t _next = 0;
};

} // namespace zelmar
