#ifndef TARNVEL_MODEL_TREETYPES_H
#define TARNVEL_MODEL_TREETYPES_H

// The tree types live in the library shared with tf.
#include "common/TreeTypes.h"

#endif
