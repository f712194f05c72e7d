// Components of older layouts replaced by their present forms when a layout is read: TLamp by
// TLamp2, TzNWColorBtn by TzcShapeBitColBtn, buttons whose Tag still holds an auxiliary input
// mask get the mask's index, and reels drawn as pictures become TReels with their symbol
// pictures in place. With convert_reels, upright TReels become TFancyReels.
#pragma once

class TCanvasPanel;

void ConvertOldComponents(TCanvasPanel& panel, bool convert_reels = false);
