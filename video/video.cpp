// Program-start state of the whole video layer.
#include "video/video.h"

void VidResetState() {
    VidBiosResetState();
    VidDetectResetState();
    VidScreenResetState();
    VidModeResetState();
}
