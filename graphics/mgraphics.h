// The scriptable drawing object and the three value objects it hands out:
// patterns, paths and SVG images. Internal to the library.
#pragma once

#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace qor::graphics {

struct t_mgraphics {
    object ob;
    void *obex;
    long autosketch;
    long autopaint;
    long autofill;
    long relative_coords;
    t_jgraphics *context;  // where drawing goes; null = none
    t_jsurface *surface;   // owned when there is no owner
    object *owner;         // the box owning this object; null offscreen
    long size[2];          // width, height
    object *view;
    t_jgraphics *own_context;  // the context made over the own surface
    long painting_parent;      // set while parentpaint runs
};

struct t_mgraphics_pattern {
    object ob;
    t_jpattern *pattern;  // owned; null for an empty object
};

struct t_mgraphics_path {
    object ob;
    t_jpath *path;  // owned
};

struct t_mgraphics_svg {
    object ob;
    void *obex;
    t_jsvg *svg;  // owned; null = none
    long loaded;
    t_jsvg_remap *remap;  // owned; null = none
};

// The value objects, made around a value they take over (a null pattern
// gives an empty pattern object).
object *mgraphics_pattern_wrap(t_jpattern *pattern);
object *mgraphics_path_wrap(t_jpath *path);
// A new SVG object holding what the text names or holds (as "setsvg").
t_mgraphics_svg *mgraphics_svg_from(symbol *text);
bool is_mgraphics_pattern(object *o);
bool is_mgraphics_path(object *o);
bool is_mgraphics_svg(object *o);
void mgraphics_values_initclasses();

// Numbers of messages: non-finite values read as 0.
double finite_arg(long argc, atom *argv, long i, double fallback);

}  // namespace qor::graphics
