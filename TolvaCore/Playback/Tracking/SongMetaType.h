#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QMetaType>

// Declared so that a Tolva::SongPtr can ride the player's and tracker's queued signals and the QVariant
// list of songs a window request carries.
#ifndef TOLVA_SONGPTR_METATYPE
#define TOLVA_SONGPTR_METATYPE
Q_DECLARE_METATYPE(Tolva::SongPtr)
#endif
