#pragma once
// Ways of numbering besides 1, 2, 3, ... and the checks made before a
// save, as the window and the command line both call them: from a start
// number or after the highest number given (StartNumber.h), with the
// numbers of an earlier list (EarlierList.h), numbers two channels of one
// satellite share (SharedNumbers.h) and numbers of the file a save would
// drop (DroppedNumbers.h).

#include "operations/DroppedNumbers.h"
#include "operations/EarlierList.h"
#include "operations/SharedNumbers.h"
#include "operations/StartNumber.h"
