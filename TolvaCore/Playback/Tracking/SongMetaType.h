#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QMetaType>

// Songs travel in notification user info as Tolva::SongPtr.
#ifndef TOLVA_SONGPTR_METATYPE
#define TOLVA_SONGPTR_METATYPE
Q_DECLARE_METATYPE(Tolva::SongPtr)
#endif
