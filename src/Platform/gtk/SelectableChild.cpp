/*
 * Makes flow box entries that report to assistive technology whether they are selected.
 * NewSelectableChild builds a GtkFlowBoxChild subtype whose class setup names the accessible type,
 * and GTK creates that accessible for the widget. The state set is worked out from the widget at
 * each request, so no selection state is stored here.
 */
#include "Platform/gtk/SelectableChild.h"

#include <gtk/gtk-a11y.h>

namespace {

// GTK gives a flow box entry a plain container's accessible.
struct GfSelectableChildAccessible {
  GtkContainerAccessible parent;
};
struct GfSelectableChildAccessibleClass {
  GtkContainerAccessibleClass parent;
};

G_DEFINE_TYPE(GfSelectableChildAccessible, gf_selectable_child_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

AtkStateSet* refStateSet(AtkObject* object) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(gf_selectable_child_accessible_parent_class)->ref_state_set(object);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  // An accessible can outlive its widget, which is then null. In that case, or outside a flow box,
  // the inherited states go back unchanged.
  if (widget == nullptr || !GTK_IS_FLOW_BOX(gtk_widget_get_parent(widget))) return states;
  atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
  if (gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(widget)))
    atk_state_set_add_state(states, ATK_STATE_SELECTED);
  return states;
}

void gf_selectable_child_accessible_class_init(GfSelectableChildAccessibleClass* type) {
  ATK_OBJECT_CLASS(type)->ref_state_set = refStateSet;
}

void gf_selectable_child_accessible_init(GfSelectableChildAccessible*) {}

struct GfSelectableChild {
  GtkFlowBoxChild parent;
};
struct GfSelectableChildClass {
  GtkFlowBoxChildClass parent;
};

G_DEFINE_TYPE(GfSelectableChild, gf_selectable_child, GTK_TYPE_FLOW_BOX_CHILD)

void gf_selectable_child_class_init(GfSelectableChildClass* type) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type), gf_selectable_child_accessible_get_type());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(type), ATK_ROLE_LIST_ITEM);
}

void gf_selectable_child_init(GfSelectableChild*) {}

}  // namespace

namespace gf::platform::gtk {

// The reference returned is floating, and the container it is added to takes it over.
GtkWidget* NewSelectableChild() {
  return GTK_WIDGET(g_object_new(gf_selectable_child_get_type(), nullptr));
}

}  // namespace gf::platform::gtk
