/*
 * Delivers the frames of a video file or a USB camera through cv::VideoCapture. init() opens the
 * source and reads one frame as proof that it works; captureImage() hands out that frame first,
 * then reads on from _capture. An _usbDevice of 0 or more selects the device, a negative one the
 * file.
 */
#include <opencv2/videoio.hpp>

#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Camera.h"

namespace zelmar {

CameraVideo::CameraVideo(const std::string& path, float imageRate, bool autoRestart, unsigned int imageWidth,
                         unsigned int imageHeight)
    : Camera(imageRate, autoRestart, imageWidth, imageHeight), _path(path), _usbDevice(-1)
{
}

CameraVideo::CameraVideo(int usbDevice, float imageRate, bool autoRestart, unsigned int imageWidth,
                         unsigned int imageHeight)
    : Camera(imageRate, autoRestart, imageWidth, imageHeight), _usbDevice(usbDevice)
{
}

CameraVideo::~CameraVideo()
{
    shutdown();
}

namespace {

// OpenCV's backends may throw on odd input; a camera reports problems as log lines.
template <typename F>
bool guarded(F&& f)
{
    try {
        return f();
    } catch (const cv::Exception& e) {
        UERROR("%s", e.what());
        return false;
    }
}

} // namespace

bool CameraVideo::init()
{
    if (!beginInit())
        return false;
    // The old capture is let go before the source is opened again, so a device is not held twice.
    _capture.reset();
    _firstFrame.release();
    _frameId = 0;
    _declaredFrames = 0;
    auto capture = std::make_unique<cv::VideoCapture>();
    if (_usbDevice >= 0) {
        if (!guarded([&] { return capture->open(_usbDevice); }))
            return failInit("Cannot open the USB device " + std::to_string(_usbDevice));
        // A request the device may not follow; takeImage() resizes frames that come in another
        // size.
        if (getImageWidth() && getImageHeight()) {
            capture->set(cv::CAP_PROP_FRAME_WIDTH, getImageWidth());
            capture->set(cv::CAP_PROP_FRAME_HEIGHT, getImageHeight());
        }
    } else {
        if (!UFile::exists(_path))
            return failInit("Video file \"" + _path + "\" does not exist");
        if (!guarded([&] { return capture->open(_path); }))
            return failInit("Cannot read the video file \"" + _path + "\"");
    }
    // Some files open and yet hold no decodable frame: read the first now.
    if (!guarded([&] { return capture->read(_firstFrame); }) || _firstFrame.empty()) {
        _firstFrame.release();
        if (_usbDevice >= 0)
            return failInit("The USB device " + std::to_string(_usbDevice) + " gives no image");
        return failInit("The video file \"" + _path + "\" contains no readable image");
    }
    _declaredFrames = 0;
    if (_usbDevice < 0) {
        const double frames = capture->get(cv::CAP_PROP_FRAME_COUNT);
        // A missing, negative or huge count becomes 0, which means unknown and keeps the cast to
        // int in range.
        _declaredFrames = frames > 0 && frames < 1e9 ? static_cast<int>(frames) : 0;
    }
    _capture = std::move(capture);
    return true;
}

cv::Mat CameraVideo::captureImage(int& id)
{
    cv::Mat frame;
    if (!_firstFrame.empty()) {
        frame = _firstFrame;
        // Dropped so that the next call reads from the capture; frame still holds the pixels, as
        // cv::Mat counts its references.
        _firstFrame = cv::Mat();
    } else if (!_capture || !guarded([&] { return _capture->read(frame); })) {
        frame.release();
    }
    if (frame.empty()) {
        // A file that stops early is reported, for instance after 250 of 300 declared frames. A
        // device has no declared length, so its end passes without this message.
        if (_capture && _usbDevice < 0 && _frameId < _declaredFrames)
            UERROR("The video file \"%s\" ends after %d of its %d frames: the rest cannot be read", _path.c_str(),
                   _frameId, _declaredFrames);
        return cv::Mat();
    }
    id = ++_frameId;
    return frame;
}

} // namespace zelmar
