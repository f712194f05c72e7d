// Components of older layouts replaced by their present forms when a layout is read: TLamp by
// TLamp2, TzNWColorBtn by TzcShapeBitColBtn, and buttons whose Tag still holds an auxiliary
// input mask get the mask's index.
#pragma once

class TCanvasPanel;

void ConvertOldComponents(TCanvasPanel& panel);
