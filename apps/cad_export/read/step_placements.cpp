/*
 * Collects the placements that pass every test of the plain case, groups them by the assembly
 * representation they place into, and gives those of a large enough group a one-item
 * representation as their Rep2. The model is edited first and the graph computed after it, because
 * the sharing lists trimmed last belong to that new graph. The original Rep2 of each changed
 * relationship is recorded, and the destructor puts it back and computes the graph once more, so
 * the object has to live until the transfer is over.
 */
#include "step_placements.h"

#include <Interface_Graph.hxx>
#include <Interface_HGraph.hxx>
#include <Interface_InterfaceModel.hxx>
#include <NCollection_DataMap.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionRelationship.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_ItemDefinedTransformation.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_ShapeRepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_Transformation.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <TColStd_HArray1OfListOfInteger.hxx>
#include <TColStd_MapOfTransient.hxx>
#include <TColStd_MapTransientHasher.hxx>
#include <XSControl_TransferReader.hxx>

#include <unordered_set>

namespace cad {

namespace {

using RepProducts =
    NCollection_DataMap<Handle(Standard_Transient), Handle(StepBasic_ProductDefinition),
                        TColStd_MapTransientHasher>;

// The product each representation is the shape of, as the reader finds it: through the one
// SHAPE_DEFINITION_REPRESENTATION using it. Representations used by several are left out.
RepProducts products_of_representations(const Handle(Interface_InterfaceModel)& model) {
    RepProducts products;
    // Representations used more than once are only marked in the loop and unbound after it.
    // Unbinding at the second use would let a third one bind the representation again, as if it
    // were the only use.
    TColStd_MapOfTransient shared;
    const Handle(Standard_Type) sdr_type = STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation);
    for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient)& entity = model->Value(i);
        // The exact type is compared, so entities of a derived type do not count as uses.
        if (entity->DynamicType() != sdr_type) continue;
        const auto sdr = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
        const Handle(Standard_Transient) rep = sdr->UsedRepresentation();
        const Handle(StepRepr_PropertyDefinition) property = sdr->Definition().PropertyDefinition();
        if (rep.IsNull() || property.IsNull()) continue;
        if (products.IsBound(rep)) shared.Add(rep);
        // A property that defines something other than a product definition binds a null product.
        // It still counts as a use, and it cannot match a placed part, whose product must not be
        // null.
        products.Bind(rep, property->Definition().ProductDefinition());
    }
    for (TColStd_MapOfTransient::Iterator rep(shared); rep.More(); rep.Next())
        products.UnBind(rep.Key());
    return products;
}

// Both handles point at the model's own entities, so a change made through `relation` changes the
// model itself.
struct Placement {
    Handle(StepRepr_ShapeRepresentationRelationship) relation;
    Handle(StepRepr_RepresentationItem) target;  // the axes in the assembly's representation
};

// The placement a context-dependent shape representation makes, when it is the plain case the
// shortcut keeps exact: a next assembly usage whose relationship goes from the part's
// representation to the assembly's, with axes on both sides.
bool plain_placement(const Handle(StepShape_ContextDependentShapeRepresentation)& cdsr,
                     const RepProducts& products, Placement& placement) {
    // A downcast of a null or differently typed handle gives null, so one test after several casts
    // covers both cases. The tests still have to come before the next dereference.
    const auto relation =
        Handle(StepRepr_ShapeRepresentationRelationshipWithTransformation)::DownCast(
            cdsr->RepresentationRelation());
    const Handle(StepRepr_ProductDefinitionShape) shape = cdsr->RepresentedProductRelation();
    if (relation.IsNull() || shape.IsNull()) return false;
    const auto usage = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(
        shape->Definition().ProductDefinitionRelationship());
    const Handle(StepRepr_ItemDefinedTransformation) axes =
        relation->TransformationOperator().ItemDefinedTransformation();
    if (usage.IsNull() || axes.IsNull()) return false;
    if (Handle(StepGeom_Axis2Placement3d)::DownCast(axes->TransformItem1()).IsNull() ||
        Handle(StepGeom_Axis2Placement3d)::DownCast(axes->TransformItem2()).IsNull())
        return false;
    const Handle(StepRepr_Representation) part = relation->Rep1(), assembly = relation->Rep2();
    // Both representations must be bound before the lookups below, since Find throws on a missing
    // key. The assembly's context is needed because the replacement representation is built with
    // it.
    if (part.IsNull() || assembly.IsNull() || part == assembly ||
        assembly->ContextOfItems().IsNull() || !products.IsBound(part) ||
        !products.IsBound(assembly))
        return false;
    // The direction is checked here: Rep1 must belong to the related product and Rep2 to the
    // relating one. A relationship written the other way round fails and stays as it was read.
    const Handle(StepBasic_ProductDefinition) related = usage->RelatedProductDefinition();
    if (related.IsNull() || related == usage->RelatingProductDefinition() ||
        products.Find(part) != related ||
        products.Find(assembly) != usage->RelatingProductDefinition())
        return false;
    placement.relation = relation;
    placement.target = axes->TransformItem2();
    return true;
}

// The session's graph computed anew from its model, for the transfer and what follows it.
void compute_graph(const Handle(XSControl_WorkSession)& session) {
    // True forces a new computation even when the session already has a graph. The transfer reader
    // holds a graph handle of its own and would go on using the old one if it were not given the
    // new.
    session->ComputeGraph(Standard_True);
    session->TransferReader()->SetGraph(session->HGraph());
}

}  // namespace

PlacementShortcut::PlacementShortcut(const Handle(XSControl_WorkSession)& session,
                                     int min_placements)
    : session_(session) {
    // On these early returns `relations_` stays empty, which makes the destructor do nothing.
    if (session_.IsNull() || min_placements <= 0) return;
    const Handle(Interface_InterfaceModel) model = session_->Model();
    if (model.IsNull()) return;
    const RepProducts products = products_of_representations(model);

    // The plain placements, by the assembly representation they place into.
    using Groups = NCollection_DataMap<Handle(Standard_Transient), std::vector<Placement>,
                                       TColStd_MapTransientHasher>;
    Groups by_assembly;
    // Grouping ends before the first entity is added, so this loop over a growing model never
    // meets the added representations.
    for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
        const auto cdsr =
            Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(i));
        Placement placement;
        if (cdsr.IsNull() || !plain_placement(cdsr, products, placement)) continue;
        const Handle(Standard_Transient) assembly = placement.relation->Rep2();
        if (!by_assembly.IsBound(assembly)) by_assembly.Bind(assembly, {});
        by_assembly.ChangeFind(assembly).push_back(placement);
    }

    std::unordered_set<int>
        moved;  // the relationships now relating to a representation of their own
    std::vector<Handle(StepRepr_Representation)> parts;
    for (Groups::Iterator group(by_assembly); group.More(); group.Next()) {
        // The threshold applies to the whole group, before single placements are passed over
        // below. With a minimum of 50, a group of 60 of which 20 have outside axes still gets its
        // other 40 changed.
        if (static_cast<int>(group.Value().size()) < min_placements) continue;
        const auto assembly = Handle(StepRepr_Representation)::DownCast(group.Key());
        // A hashed set keeps the lookup per placement constant. Searching the item list each time
        // would bring back the quadratic cost.
        TColStd_MapOfTransient items;
        for (Standard_Integer i = 1; i <= assembly->NbItems(); ++i)
            items.Add(assembly->ItemsValue(i));
        for (const Placement& placement : group.Value()) {
            // Axes outside the assembly's items take the reader's path of repairs: left alone.
            if (!items.Contains(placement.target)) continue;
            const Handle(StepRepr_HArray1OfRepresentationItem) own =
                new StepRepr_HArray1OfRepresentationItem(1, 1);
            // The same axes entity is reused, not copied, so the transformation's target is still
            // an item of the representation it relates to.
            own->SetValue(1, placement.target);
            const Handle(StepShape_ShapeRepresentation) alone = new StepShape_ShapeRepresentation;
            alone->Init(assembly->Name(), own, assembly->ContextOfItems());
            // Entities are appended, so the numbers of the existing ones hold. Adding them before
            // the graph is computed gives the new ones a place in it.
            model->AddEntity(alone);
            relations_.emplace_back(placement.relation, assembly);
            placement.relation->SetRep2(alone);
            moved.insert(model->Number(placement.relation));
            parts.push_back(placement.relation->Rep1());
        }
    }
    if (relations_.empty()) return;

    // The part's representation keeps its other sharing entities (its shape definition first).
    compute_graph(session_);
    // This is the table inside the session's graph, so changes to its lists take effect there. It
    // has to be fetched after the computation above, which replaces the graph.
    const Handle(TColStd_HArray1OfListOfInteger)& table = session_->Graph().SharingTable();
    std::unordered_set<int> shortened;
    for (const Handle(StepRepr_Representation)& part : parts) {
        const int number = model->Number(part);
        // `parts` has one entry per placement, so a part placed N times appears N times. The set
        // lets its list be filtered once instead of N times over N entries.
        if (number <= 0 || !shortened.insert(number).second) continue;
        TColStd_ListOfInteger& sharing = table->ChangeValue(number);
        TColStd_ListOfInteger kept;
        // Only relationships changed above are dropped; placements left alone and other users of
        // the part keep their order.
        for (TColStd_ListOfInteger::Iterator it(sharing); it.More(); it.Next())
            if (moved.count(it.Value()) == 0) kept.Append(it.Value());
        sharing = kept;
    }
}

PlacementShortcut::~PlacementShortcut() {
    if (relations_.empty()) return;
    // The relationships are restored before the graph is computed, or it would still link them to
    // the one-item representations.
    for (auto& [relation, assembly] : relations_) relation->SetRep2(assembly);
    compute_graph(session_);
}

}  // namespace cad
