#pragma once
// What the user does to the rows in the grids themselves: a value typed (a
// number another shown channel has asks whether the channels from it on
// move down), a row inserted or deleted, an edit cancelled or left. A value
// the table refuses is shown, and the focus goes back to its cell.

class DbGrid;
class Guard;
class Prompts;

namespace ops {
class Session;
}

class GridEdits {
public:
    GridEdits(Guard &guard, ops::Session &session, Prompts &prompts, DbGrid *satellites, DbGrid *channels);

private:
    void deleteRecord(DbGrid *grid);
    void askToShift();
    // After a message about a value typed into `grid`, the focus goes back
    // to the cell it was typed into.
    static void refocusAfterMessage(DbGrid *grid);

    Guard &guard_;
    ops::Session &session_;
    Prompts &prompts_;
    DbGrid *channels_;
};
