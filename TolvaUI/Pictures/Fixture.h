#pragma once

#include <QImage>
#include <QStandardItemModel>

#include <memory>

// A small made-up library for the picture program: rows and tiles in every state they can show.
namespace Pictures {

// A cover drawn from a seed: a gradient with a few shapes, the same every run.
QImage cover(int seed, int side = 300);

std::unique_ptr<QStandardItemModel> songRows();
std::unique_ptr<QStandardItemModel> albumSongRows();
std::unique_ptr<QStandardItemModel> artistRows();
std::unique_ptr<QStandardItemModel> folderRows();
std::unique_ptr<QStandardItemModel> playlistRows();
std::unique_ptr<QStandardItemModel> albumTiles(bool coverFlow);
std::unique_ptr<QStandardItemModel> horizontalTiles();

} // namespace Pictures
