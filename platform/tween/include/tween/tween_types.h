// Value sets of the tweening library beside Ease and LoopType: what kind a tween is, how it is
// updated, how paths, rotations and scrambled texts are read, and how much the library logs.
#pragma once

namespace tween {

class Tween;

enum class TweenType { Tweener, Sequence, Callback };
enum class UpdateType { Normal, Late, Fixed, Manual };
enum class PlayMode { Forward, Backward };
// Bit flags: axes a tween may change.
enum class AxisConstraint { None = 0, X = 2, Y = 4, Z = 8, W = 16 };
enum class LogLevel { None, ErrorsOnly, Warnings, Verbose };
enum class PathMode { Ignore, Full3D, TopDown2D, Sidescroller2D };
enum class PathType { Linear, CatmullRom };
enum class RotateMode { Fast, FastBeyond360, WorldAxisAdd, LocalAxisAdd };
enum class ScrambleMode { None, All, Uppercase, Lowercase, Numerals, Custom };

// A sequence or a single-value tweener.
TweenType TypeOf(const Tween& tween);

}  // namespace tween
