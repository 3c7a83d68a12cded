// qelprint's job steps: a page script's statements as the job player's steps, each
// drawing statement with the engine objects its call is given.
#include "tools/qelprint_job.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi.h"
#include "platform/engine/winddi_engine_draw.h"
#include "tools/common/printer_options.h"

namespace qelprint {

namespace {

using qeltool::ApplySettings;
using qeltool::Where;

// The engine's description of a script path.
standin::engine::PathSpec PathSpecOf(const std::vector<page_script::ScriptSubpath>& path) {
    standin::engine::PathSpec desc;
    for (const page_script::ScriptSubpath& subpath : path) {
        standin::engine::Subpath engineSubpath;
        engineSubpath.start = POINTFIX{subpath.start.x, subpath.start.y};
        for (const page_script::ScriptRun& run : subpath.runs) {
            standin::engine::PathRun engineRun;
            engineRun.bezier = run.bezier;
            for (const page_script::ScriptPoint& p : run.points) engineRun.points.push_back(POINTFIX{p.x, p.y});
            engineSubpath.runs.push_back(std::move(engineRun));
        }
        engineSubpath.closed = subpath.closed;
        desc.subpaths.push_back(std::move(engineSubpath));
    }
    return desc;
}

// The engine's rectangle of a script rectangle.
RECTL RectOf(const page_script::ScriptRect& r) { return RECTL{r.left, r.top, r.right, r.bottom}; }

// The clip object of a script clip; without one the engine hands a trivial clip of the
// whole surface, as it does for an unclipped call.
CLIPOBJ* ClipOf(const page_script::ScriptClip& clip, const SURFOBJ* surface) {
    namespace eng = standin::engine;
    switch (clip.kind) {
        case page_script::ClipKind::None:
            return eng::MakeTrivialClip(RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy});
        case page_script::ClipKind::Rectangle: return eng::MakeRectClip(RectOf(clip.rects.front()));
        case page_script::ClipKind::Rectangles: {
            std::vector<RECTL> rects;
            for (const page_script::ScriptRect& r : clip.rects) rects.push_back(RectOf(r));
            return eng::MakeComplexClip(rects);
        }
        case page_script::ClipKind::Path: return eng::MakePathClip(PathSpecOf(clip.path));
    }
    return nullptr;
}

using RealizeBrushFn = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);

// The driver's DrvRealizeBrush, which the engine calls for a brush it must realize.
standin::engine::RealizeBrushCallback RealizeThrough(const standin::engine::DrawContext& context) {
    const auto realize =
        reinterpret_cast<RealizeBrushFn>(standin::engine::FindDriverFunction(context.table, INDEX_DrvRealizeBrush));
    return [realize](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                     ULONG hatch) -> BOOL {
        return realize != nullptr ? realize(pbo, target, pattern, mask, xlate, hatch) : FALSE;
    };
}

// The brush object of a script brush; null for no brush (and when memory fails).
BRUSHOBJ* BrushOf(const page_script::ScriptBrush& brush, const standin::engine::DrawContext& context) {
    namespace eng = standin::engine;
    eng::PatternSpec pattern;
    switch (brush.kind) {
        case page_script::BrushKind::None: return nullptr;
        case page_script::BrushKind::Solid: return eng::MakeSolidBrush(brush.colour);
        case page_script::BrushKind::Hatch:
            return eng::MakeHatchBrush(brush.hatch, brush.foreground, brush.background, RealizeThrough(context),
                                       context.surface);
        case page_script::BrushKind::Mono:
            // Colour 0 is the foreground, so the 1 bits of the rows become 0 bits.
            for (uint8_t row : brush.rows) pattern.bits.insert(pattern.bits.end(), {static_cast<BYTE>(~row), 0, 0, 0});
            pattern.colors = {brush.foreground, brush.background};
            break;
        case page_script::BrushKind::Pattern: {
            pattern.width = static_cast<LONG>(brush.width);
            pattern.height = static_cast<LONG>(brush.height);
            pattern.format = BMF_24BPP;
            const size_t stride = (size_t{brush.width} * 3 + 3) / 4 * 4;
            pattern.bits.assign(stride * brush.height, 0);
            for (size_t i = 0; i < brush.pixels.size(); ++i) {
                // Red in the first byte, as the engine reads a 24-bit pixel.
                BYTE* pixel = &pattern.bits[(i / brush.width) * stride + (i % brush.width) * 3];
                pixel[0] = static_cast<BYTE>(brush.pixels[i] >> 16);
                pixel[1] = static_cast<BYTE>(brush.pixels[i] >> 8);
                pixel[2] = static_cast<BYTE>(brush.pixels[i]);
            }
            break;
        }
    }
    return eng::MakePatternBrush(pattern, RealizeThrough(context), context.surface);
}

// The line attributes of a script pen.
standin::engine::LineSpec LineOf(const page_script::ScriptPen& pen) {
    namespace eng = standin::engine;
    eng::LineSpec desc;
    if (pen.geometric) {
        std::vector<FLOATL> style(pen.style.begin(), pen.style.end());
        desc = eng::GeometricLine(static_cast<FLOATL>(pen.width), pen.join, pen.cap,
                                  static_cast<FLOATL>(pen.miterLimit), style);
    } else {
        std::vector<LONG> style;
        for (double length : pen.style) style.push_back(static_cast<LONG>(length));
        desc = eng::CosmeticLine(static_cast<LONG>(pen.width), style);
        desc.iJoin = pen.join;
        desc.iEndCap = pen.cap;
        desc.eMiterLimit = static_cast<FLOATL>(pen.miterLimit);
    }
    if (pen.alternate) {
        // The engine hands an alternate line with a style of one pixel on, one off.
        desc.fl |= LA_ALTERNATE | LA_STYLED;
        desc.style = {FLOAT_LONG{.l = 1}, FLOAT_LONG{.l = 1}};
    }
    return desc;
}

// The transform of a script pen; null for none.
XFORMOBJ* TransformOf(const page_script::ScriptPen& pen) {
    namespace eng = standin::engine;
    const auto v = static_cast<FLOATL>(pen.transformValue);
    switch (pen.transform) {
        case page_script::PenTransform::None: return nullptr;
        case page_script::PenTransform::Rotate: return eng::MakeTransform(eng::RotationXform(pen.transformValue));
        case page_script::PenTransform::Mirror: return eng::MakeTransform(eng::MirrorXform(true));
        case page_script::PenTransform::Scale: return eng::MakeTransform(eng::ScaleXform(v, v));
    }
    return nullptr;
}

using StrokePathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using FillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokeAndFillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                     POINTL*, MIX, FLONG);
using PaintFn = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);

// The ROP4 of a mix (the low byte's binary raster operation, 1 to 16): each ROP3 bit
// for pattern P and destination D is the mix's bit at P * 2 + D.
ROP4 Rop4OfMix(MIX mix) {
    const uint32_t code = ((mix & 0xFF) - 1) & 0x0F;
    uint32_t rop3 = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t pattern = (i >> 2) & 1;
        const uint32_t destination = i & 1;
        rop3 |= ((code >> (pattern * 2 + destination)) & 1) << i;
    }
    return rop3 | (rop3 << 8);
}

// The engine's own service for a drawing entry point of the same signature (paint is
// a blt, below).
PFN EngineDrawing(ULONG index) {
    switch (index) {
        case INDEX_DrvStrokePath: return reinterpret_cast<PFN>(&EngStrokePath);
        case INDEX_DrvFillPath: return reinterpret_cast<PFN>(&EngFillPath);
        case INDEX_DrvStrokeAndFillPath: return reinterpret_cast<PFN>(&EngStrokeAndFillPath);
        default: return nullptr;
    }
}

// The drawing step of a figure: the engine objects it is given, made for the call and
// freed after it, and the entry point called through the driver's table.
standin::engine::DrawCall FigureCall(const page_script::ScriptFigure& figure) {
    return [figure](const standin::engine::DrawContext& context) -> BOOL {
        namespace eng = standin::engine;
        using page_script::FigureKind;
        const bool withPath = figure.kind != FigureKind::Paint;
        eng::Owned<PATHOBJ> path(withPath ? eng::MakePath(PathSpecOf(figure.path)) : nullptr);
        eng::Owned<CLIPOBJ> clip(ClipOf(figure.clip, context.surface));
        eng::Owned<BRUSHOBJ> brush(BrushOf(figure.brush, context));
        eng::Owned<BRUSHOBJ> pen(eng::MakeSolidBrush(figure.pen.colour));
        eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(LineOf(figure.pen)));
        eng::Owned<XFORMOBJ> xform(TransformOf(figure.pen));
        const bool brushMissing = figure.brush.kind != page_script::BrushKind::None && brush == nullptr;
        const bool xformMissing = figure.pen.transform != page_script::PenTransform::None && xform == nullptr;
        if ((withPath && path == nullptr) || clip == nullptr || pen == nullptr || line == nullptr || brushMissing ||
            xformMissing) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        // The engine cuts the clip to the surface and calls no driver for what it keeps off.
        if (!eng::CutClipToSurface(clip.get(), context.surface)) return TRUE;
        const FLONG options = figure.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
        const MIX mix = figure.mix;
        POINTL origin{0, 0};
        // A call the surface does not hook is the engine's own, as on a banding page bitmap.
        const auto entry = [&](ULONG index, FLONG hook) -> PFN {
            return (context.hooks & hook) != 0 ? eng::FindDriverFunction(context.table, index) : EngineDrawing(index);
        };
        switch (figure.kind) {
            case FigureKind::Stroke:
                if (auto fn = reinterpret_cast<StrokePathFn>(entry(INDEX_DrvStrokePath, HOOK_STROKEPATH))) {
                    return fn(context.surface, path.get(), clip.get(), xform.get(), pen.get(), &origin, line.get(),
                              mix);
                }
                break;
            case FigureKind::Fill:
                if (auto fn = reinterpret_cast<FillPathFn>(entry(INDEX_DrvFillPath, HOOK_FILLPATH))) {
                    return fn(context.surface, path.get(), clip.get(), brush.get(), &origin, mix, options);
                }
                break;
            case FigureKind::StrokeAndFill:
                if (auto fn = reinterpret_cast<StrokeAndFillPathFn>(entry(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH))) {
                    return fn(context.surface, path.get(), clip.get(), xform.get(), pen.get(), line.get(), brush.get(),
                              &origin, mix, options);
                }
                break;
            case FigureKind::Paint:
                if (auto fn = reinterpret_cast<PaintFn>(entry(INDEX_DrvPaint, HOOK_PAINT))) {
                    return fn(context.surface, clip.get(), brush.get(), &origin, mix);
                }
                // The engine paints an unhooked surface as a pattern blt of the whole surface.
                if ((context.hooks & HOOK_PAINT) == 0) {
                    RECTL whole{0, 0, context.surface->sizlBitmap.cx, context.surface->sizlBitmap.cy};
                    return EngBitBlt(context.surface, nullptr, nullptr, clip.get(), nullptr, &whole, nullptr, nullptr,
                                     brush.get(), &origin, Rop4OfMix(mix));
                }
                break;
        }
        // The library does not hook the call.
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    };
}

// ---- the image statements -------------------------------------------------------------------

using BitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                          POINTL*, ROP4);
using StretchBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                              RECTL*, POINTL*, ULONG);
using CopyBitsFn = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);

// An image's pixels as an engine bitmap: one bit (1 black, as PBM has it), eight bits of
// grey, or 24 bits with red in the low byte, as the engine reads them. Null when memory
// fails.
SURFOBJ* ImageBitmap(const page_script::ImageData& data) {
    using page_script::ImagePixels;
    const ULONG format = data.kind == ImagePixels::Mono ? BMF_1BPP : data.kind == ImagePixels::Gray ? BMF_8BPP
                                                                                                     : BMF_24BPP;
    const size_t rowBytes = data.kind == ImagePixels::Mono   ? (size_t{data.width} + 7) / 8
                            : data.kind == ImagePixels::Gray ? size_t{data.width}
                                                             : size_t{data.width} * 3;
    HBITMAP handle = EngCreateBitmap(SIZEL{static_cast<LONG>(data.width), static_cast<LONG>(data.height)}, 0, format,
                                     BMF_TOPDOWN, nullptr);
    if (handle == nullptr) return nullptr;
    SURFOBJ* bits = EngLockSurface(handle);
    if (bits == nullptr) {
        EngDeleteSurface(handle);
        return nullptr;
    }
    for (uint32_t y = 0; y < data.height; ++y) {
        std::memcpy(static_cast<BYTE*>(bits->pvScan0) + static_cast<ptrdiff_t>(y) * bits->lDelta,
                    data.bytes.data() + y * rowBytes, rowBytes);
    }
    return bits;
}

// The colours of an image's pixel values: white, black for PBM's bits, a grey ramp for
// grey; none for RGB, whose values are their colours.
XLATEOBJ* ImageTranslation(const page_script::ImageData& data) {
    using page_script::ImagePixels;
    if (data.kind == ImagePixels::Mono) return standin::engine::MakeTableTranslation({0xFFFFFF, 0x000000});
    if (data.kind == ImagePixels::Rgb) return nullptr;
    std::vector<ULONG> greys(256);
    for (ULONG g = 0; g < 256; ++g) greys[g] = g * 0x010101u;
    return standin::engine::MakeTableTranslation(greys);
}

// The drawing step of an image statement: the image as an engine bitmap, placed by the
// entry point the statement names with the clip and brush of its moment.
standin::engine::DrawCall ImageCallOf(std::shared_ptr<const page_script::ImageData> data,
                                      const page_script::ScriptImage& image, const page_script::ScriptFigure& state) {
    return [data, image, state](const standin::engine::DrawContext& context) -> BOOL {
        namespace eng = standin::engine;
        using page_script::ImageCall;
        SURFOBJ* bits = ImageBitmap(*data);
        eng::Owned<XLATEOBJ> xlate(ImageTranslation(*data));
        eng::Owned<CLIPOBJ> clip(ClipOf(state.clip, context.surface));
        eng::Owned<BRUSHOBJ> brush(BrushOf(state.brush, context));
        const bool brushMissing = state.brush.kind != page_script::BrushKind::None && brush == nullptr;
        const bool xlateMissing = data->kind != page_script::ImagePixels::Rgb && xlate == nullptr;
        if (bits == nullptr || clip == nullptr || brushMissing || xlateMissing) {
            if (bits != nullptr) {
                HSURF handle = bits->hsurf;
                EngUnlockSurface(bits);
                EngDeleteSurface(handle);
            }
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        RECTL source{0, 0, static_cast<LONG>(data->width), static_cast<LONG>(data->height)};
        if (image.part) source = RECTL{image.source.left, image.source.top, image.source.right, image.source.bottom};
        const LONG width = image.width != 0 ? static_cast<LONG>(image.width) : source.right - source.left;
        const LONG height = image.height != 0 ? static_cast<LONG>(image.height) : source.bottom - source.top;
        RECTL target{image.x, image.y, image.x + width, image.y + height};
        POINTL from{source.left, source.top};
        POINTL brushOrigin{0, 0};
        const auto entry = [&](ULONG index) { return eng::FindDriverFunction(context.table, index); };
        BOOL result = FALSE;
        bool hooked = false;
        // The engine cuts the clip to the surface and calls no driver for what it keeps off.
        const bool onSurface = eng::CutClipToSurface(clip.get(), context.surface);
        if (!onSurface) {
            result = TRUE;
            hooked = true;
        } else switch (image.call) {
            case ImageCall::BitBlt:
                if (auto fn = reinterpret_cast<BitBltFn>(entry(INDEX_DrvBitBlt))) {
                    hooked = true;
                    result = fn(context.surface, bits, nullptr, clip.get(), xlate.get(), &target, &from, nullptr,
                                brush.get(), &brushOrigin, image.rop4);
                }
                break;
            case ImageCall::StretchBlt:
                if (auto fn = reinterpret_cast<StretchBltFn>(entry(INDEX_DrvStretchBlt))) {
                    hooked = true;
                    result = fn(context.surface, bits, nullptr, clip.get(), xlate.get(), nullptr, nullptr, &target,
                                &source, nullptr, HALFTONE);
                }
                break;
            case ImageCall::CopyBits:
                if (auto fn = reinterpret_cast<CopyBitsFn>(entry(INDEX_DrvCopyBits))) {
                    hooked = true;
                    result = fn(context.surface, bits, clip.get(), xlate.get(), &target, &from);
                }
                break;
            case ImageCall::PlgBlt: {
                // The corners in 28.4: top-left, top-right, bottom-left.
                POINTFIX corners[3] = {{image.x * 16, image.y * 16},
                                       {image.corners[0] * 16, image.corners[1] * 16},
                                       {image.corners[2] * 16, image.corners[3] * 16}};
                hooked = true;
                result = eng::PlayPlgBlt(context, bits, clip.get(), xlate.get(), corners, &source, image.mode);
                break;
            }
        }
        const DWORD error = EngGetLastError();
        HSURF handle = bits->hsurf;
        EngUnlockSurface(bits);
        EngDeleteSurface(handle);
        // The library does not hook the call.
        EngSetLastError(hooked ? error : ERROR_NOT_SUPPORTED);
        return result;
    };
}

// The name of an image statement's entry point.
const char* ImageCallName(page_script::ImageCall call) {
    switch (call) {
        case page_script::ImageCall::BitBlt: return "DrvBitBlt";
        case page_script::ImageCall::StretchBlt: return "DrvStretchBlt";
        case page_script::ImageCall::CopyBits: return "DrvCopyBits";
        case page_script::ImageCall::PlgBlt: return "PlgBlt";
    }
    return "DrvBitBlt";
}

// ---- the text statements ----------------------------------------------------------------------

using QueryFontFn = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
using TextOutFn = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);

// The most device fonts a library offers (DEVINFO's count is a byte of its record).
constexpr ULONG kMaxDeviceFonts = 255;

// The device font of the face name in the style of the weight and slant: its 1-based
// index among the fonts the library offers, or 0.
ULONG DeviceFontIndex(const page_script::ScriptFont& font, const standin::engine::DrawContext& context) {
    const auto query = reinterpret_cast<QueryFontFn>(standin::engine::FindDriverFunction(context.table, INDEX_DrvQueryFont));
    if (query == nullptr) return 0;
    const bool bold = font.weight >= 600;
    for (ULONG face = 1; face <= kMaxDeviceFonts; ++face) {
        ULONG_PTR id = 0;
        const IFIMETRICS* ifi = query(context.dhpdev, 0, face, &id);
        if (ifi == nullptr) break;
        const auto* name = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
        const bool italic = (ifi->fsSelection & FM_SEL_ITALIC) != 0;
        if (name == font.face && (ifi->usWinWeight >= 600) == bold && italic == font.italic) return face;
    }
    return 0;
}

// The drawing step of a text statement: the font realised as the engine realises it, the
// string of its positions, then DrvTextOut when the surface hooks text, else the engine's
// own EngTextOut (as on a banding page bitmap).
standin::engine::DrawCall TextCallOf(const page_script::ScriptText& text, const page_script::ScriptFigure& state) {
    return [text, state](const standin::engine::DrawContext& context) -> BOOL {
        namespace eng = standin::engine;
        eng::FontRequest request;
        request.kind = text.font.device ? eng::FontKind::Device : eng::FontKind::TrueType;
        request.brand = text.font.brand;
        request.faceName = text.font.face;
        request.height = text.font.height;
        request.width = text.font.width;
        request.escapement = text.font.escapement;
        request.weight = text.font.weight;
        request.italic = text.font.italic;
        if (text.font.device) {
            request.face = DeviceFontIndex(text.font, context);
            request.dhpdev = context.dhpdev;
            request.table = &context.table;
            if (request.face == 0) {
                EngSetLastError(ERROR_NOT_SUPPORTED);  // the device offers no such font
                return FALSE;
            }
        }
        FONTOBJ* font = eng::MakeFont(request);
        if (font == nullptr) {
            EngSetLastError(ERROR_NOT_SUPPORTED);  // the face is not there
            return FALSE;
        }
        eng::StringRequest string;
        string.text = text.text;
        string.origin = POINTL{text.x, text.y};
        string.advances.assign(text.advances.begin(), text.advances.end());
        STROBJ* strobj = eng::MakeString(font, string);
        eng::Owned<CLIPOBJ> clip(ClipOf(state.clip, context.surface));
        eng::Owned<BRUSHOBJ> brush(BrushOf(state.brush, context));
        BOOL result = FALSE;
        if (strobj == nullptr || clip == nullptr || brush == nullptr) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        } else {
            POINTL origin{0, 0};
            TextOutFn textOut = &EngTextOut;
            if ((context.hooks & HOOK_TEXTOUT) != 0) {
                textOut = reinterpret_cast<TextOutFn>(eng::FindDriverFunction(context.table, INDEX_DrvTextOut));
            }
            if (textOut == nullptr) {
                EngSetLastError(ERROR_NOT_SUPPORTED);
            } else {
                result = textOut(context.surface, strobj, font, clip.get(), nullptr, nullptr, brush.get(), nullptr,
                                 &origin, state.mix);
            }
        }
        if (strobj != nullptr) eng::DeleteString(strobj);
        eng::DeleteFont(font);
        return result;
    };
}

// An image file named by a script, relative to the script's folder.
std::string ImagePath(const std::string& file, const std::string& scriptPath) {
    if (!file.empty() && file[0] == '/') return file;
    const size_t slash = scriptPath.rfind('/');
    return slash == std::string::npos ? file : scriptPath.substr(0, slash + 1) + file;
}

}  // namespace

std::string JobSteps(const page_script::Script& script, const std::string& scriptPath, std::vector<uint8_t> devmode,
                     std::vector<standin::engine::JobStep>* steps) {
    namespace player = standin::engine;
    for (const page_script::ScriptStep& step : script.steps) {
        switch (step.kind) {
            case page_script::StepKind::StartPage: steps->push_back(player::StartPageStep()); break;
            case page_script::StepKind::EndPage: steps->push_back(player::SendPageStep()); break;
            case page_script::StepKind::Escape:
                steps->push_back(player::EscapeStep(step.escape, step.input, step.outputSize));
                break;
            case page_script::StepKind::Draw: {
                const std::string name = std::string(page_script::FigureCallName(step.figure.kind)) + " (line " +
                                         std::to_string(step.line) + ")";
                steps->push_back(player::DrawStep(name, FigureCall(step.figure)));
                break;
            }
            case page_script::StepKind::Image: {
                auto data = std::make_shared<page_script::ImageData>();
                const std::string wrong = page_script::ReadImageFile(ImagePath(step.image.file, scriptPath), data.get());
                if (!wrong.empty()) return Where(scriptPath, step.line, wrong);
                const std::string name = std::string(ImageCallName(step.image.call)) + " (line " +
                                         std::to_string(step.line) + ")";
                steps->push_back(player::DrawStep(name, ImageCallOf(data, step.image, step.figure)));
                break;
            }
            case page_script::StepKind::Text: {
                const std::string name = "DrvTextOut (line " + std::to_string(step.line) + ")";
                steps->push_back(player::DrawStep(name, TextCallOf(step.text, step.figure)));
                break;
            }
            case page_script::StepKind::Reset: {
                if (devmode.empty()) {
                    return Where(scriptPath, step.line, "no device mode to change: the model cannot be read");
                }
                const std::string wrong = ApplySettings(step.settings, scriptPath, &devmode);
                if (!wrong.empty()) return wrong;
                steps->push_back(player::ResetStep(devmode));
                break;
            }
        }
    }
    return {};
}

}  // namespace qelprint
