/*
 * Builds a document in memory where one box shape is stored once and every component of the
 * assembly refers to that box's label with its own translation, then writes the document as STEP
 * and closes it.
 */
#include "placement_assembly.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include "occ_guard.h"

namespace cad_test {

bool write_placement_assembly(const std::string& path, int count) {
    cad::prepare_occ_runtime();  // the writer's messages stay off the standard output
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    const TDF_Label box = shapes->AddShape(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), Standard_False);
    const TDF_Label assembly = shapes->NewShape();
    for (int i = 0; i < count; ++i) {
        gp_Trsf place;
        // Boxes stand two units apart, leaving a gap of one: i = 249 gives column 49 and row 2, so
        // x = 98 and y = 4.
        place.SetTranslation(gp_Vec(2.0 * (i % 100), 2.0 * (i / 100), 0));
        shapes->AddComponent(assembly, box, TopLoc_Location(place));
    }
    // Adding components does not rebuild the assembly's compound shape, so this has to come before
    // the transfer.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    const bool written =
        writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    XCAFApp_Application::GetApplication()->Close(doc);
    return written;
}

}  // namespace cad_test
