// The video library's export list, written once. Every export of the loader, in ordinal order
// (ordinal = index + 1, ordinal base 1), which is also the order of the forwarding slots. The .def
// file, the assembly stubs, the name table and the stand-in video library are all made from it.
//
// DX_VIDEO_EXPORTS(X) expands X(index, name) for each export. The file is plain preprocessor text
// so that the assembler and the build's list reader can take it as well as C++; keep one entry a
// line.
#pragma once

#define DX_VIDEO_EXPORT_COUNT 76

// clang-format off
#define DX_VIDEO_EXPORTS(X) \
    X(0, BinkAllocateFrameBuffers) \
    X(1, BinkClose) \
    X(2, BinkCloseTrack) \
    X(3, BinkControlBackgroundIO) \
    X(4, BinkCopyToBuffer) \
    X(5, BinkCopyToBufferRect) \
    X(6, BinkDoFrame) \
    X(7, BinkDoFrameAsync) \
    X(8, BinkDoFrameAsyncMulti) \
    X(9, BinkDoFrameAsyncWait) \
    X(10, BinkDoFramePlane) \
    X(11, BinkFindXAudio2WinDevice) \
    X(12, BinkFreeGlobals) \
    X(13, BinkGetError) \
    X(14, BinkGetFrameBuffersInfo) \
    X(15, BinkGetGPUDataBuffersInfo) \
    X(16, BinkGetKeyFrame) \
    X(17, BinkGetPlatformInfo) \
    X(18, BinkGetRealtime) \
    X(19, BinkGetRects) \
    X(20, BinkGetSummary) \
    X(21, BinkGetTrackData) \
    X(22, BinkGetTrackID) \
    X(23, BinkGetTrackMaxSize) \
    X(24, BinkGetTrackType) \
    X(25, BinkGoto) \
    X(26, BinkLogoAddress) \
    X(27, BinkNextFrame) \
    X(28, BinkOpen) \
    X(29, BinkOpenDirectSound) \
    X(30, BinkOpenMiles) \
    X(31, BinkOpenTrack) \
    X(32, BinkOpenWaveOut) \
    X(33, BinkOpenWithOptions) \
    X(34, BinkOpenXAudio2) \
    X(35, BinkOpenXAudio27) \
    X(36, BinkOpenXAudio28) \
    X(37, BinkPause) \
    X(38, BinkRegisterFrameBuffers) \
    X(39, BinkRegisterGPUDataBuffers) \
    X(40, BinkRequestStopAsyncThread) \
    X(41, BinkRequestStopAsyncThreadsMulti) \
    X(42, BinkService) \
    X(43, BinkSetError) \
    X(44, BinkSetFileOffset) \
    X(45, BinkSetFrameRate) \
    X(46, BinkSetIO) \
    X(47, BinkSetIOSize) \
    X(48, BinkSetMemory) \
    X(49, BinkSetOSFileCallbacks) \
    X(50, BinkSetPan) \
    X(51, BinkSetSimulate) \
    X(52, BinkSetSoundOnOff) \
    X(53, BinkSetSoundSystem) \
    X(54, BinkSetSoundSystem2) \
    X(55, BinkSetSoundTrack) \
    X(56, BinkSetSpeakerVolumes) \
    X(57, BinkSetVideoOnOff) \
    X(58, BinkSetVolume) \
    X(59, BinkSetWillLoop) \
    X(60, BinkShouldSkip) \
    X(61, BinkStartAsyncThread) \
    X(62, BinkUtilCPUs) \
    X(63, BinkUtilFree) \
    X(64, BinkUtilMalloc) \
    X(65, BinkUtilMutexCreate) \
    X(66, BinkUtilMutexDestroy) \
    X(67, BinkUtilMutexLock) \
    X(68, BinkUtilMutexLockTimeOut) \
    X(69, BinkUtilMutexUnlock) \
    X(70, BinkUtilSoundGlobalLock) \
    X(71, BinkUtilSoundGlobalUnlock) \
    X(72, BinkWait) \
    X(73, BinkWaitStopAsyncThread) \
    X(74, BinkWaitStopAsyncThreadsMulti) \
    X(75, RADTimerRead)
// clang-format on
