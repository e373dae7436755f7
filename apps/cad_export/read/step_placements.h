// Many placements of one part in one assembly, transferred in linear time.
//
// OpenCASCADE's STEP reader looks, for every placement, through everything that shares the
// placed part's representation and through every item of the assembly's representation: both
// hold all N placements, so N placements take N^2 steps. While a PlacementShortcut lives, each
// placement of such an assembly relates to a representation of its own holding only its target
// axes (added to the model), and the part's representation is no longer listed as shared by the
// placements. The reader then finds the same part, orientation and transformation for each
// placement in a few steps. When the shortcut ends, the relationships are as read again and the
// graph is computed anew, before the document is built from the transferred shapes; the added
// representations stay in the model, shared by nothing and never transferred.
#pragma once

#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <XSControl_WorkSession.hxx>

#include <utility>
#include <vector>

namespace cad {

class PlacementShortcut {
  public:
    // Applies the shortcut to assemblies whose representation is placed into at least
    // `min_placements` times (0: never), in the session's model, before its transfer.
    PlacementShortcut(const Handle(XSControl_WorkSession)& session, int min_placements);
    ~PlacementShortcut();
    PlacementShortcut(const PlacementShortcut&) = delete;
    PlacementShortcut& operator=(const PlacementShortcut&) = delete;

    // The placements the shortcut applies to.
    int placements() const { return static_cast<int>(relations_.size()); }

  private:
    Handle(XSControl_WorkSession) session_;
    // Each placement's relationship and the assembly representation it related to.
    std::vector<std::pair<Handle(StepRepr_ShapeRepresentationRelationship),
                          Handle(StepRepr_Representation)>>
        relations_;
};

}  // namespace cad
