/*
 * Draws the battery model for the Classic scene and the throughput test with OpenGL's
 * fixed-function pipeline. InitScene has to run first with the context current, because it fills
 * the textures and display lists that the draw functions use. Both frame functions draw at the
 * angle already in the shared Scene, then turn it by the last measured interval, and only then
 * read the clock, so the motion trails the timing by one frame. Without a context the drawing is
 * skipped, but the clock and counters still move.
 */
#include "scene.h"

#include "KTbattery.h"
#include "gl_font.h"
#include "language.h"
#include "load_threads.h"
#include "model_tables.h"
#include "overlay_text.h"
#include "paths.h"
#include "render_host.h"
#include "render_state.h"

#include "kt/package/files_package.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace kt::render {
namespace {

void LoadTextures(const TMessageSink& report) {
    try {
        kt::package::TFilesPackage package(paths::DataPackage(), 1);
        std::vector<std::uint8_t> stream;
        std::string extra;
        // A member that cannot be extracted leaves an empty stream, which the
        // loader refuses: the part is then drawn untextured.
        package.Extract("MetalTex.bmp", stream, extra);
        LoadBitmapTexture(stream, Scene.MetalTexture, report);
        // Emptied so that no bytes of the metal bitmap can reach the battery texture.
        stream.clear();
        package.Extract("BatTex.bmp", stream, extra);
        LoadBitmapTexture(stream, Scene.BatteryTexture, report);
    } catch (const std::exception& e) {
        // A package that cannot be opened leaves both textures at 0; the
        // scene still loads the machine as designed.
        qWarning("render: data package not readable: %s", e.what());
    }
}

} // namespace

void InitScene(const TMessageSink& report) {
    glClearColor(0.1f, 0.1f, 0.1f, 0);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    glEnable(GL_LIGHTING);
    const GLfloat lightPosition[] = {0, 0, 0, 1};
    // The position goes through the modelview matrix in effect at this call. With the identity
    // matrix the light sits at the camera, and later model turns do not move it.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
    // From here on glColor sets the ambient and diffuse material, so the colours chosen by the
    // draw functions decide the look. Specular and shininess still come from glMaterial.
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat ambient[] = {0, 0, 0, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    const GLfloat diffuse[] = {0.4f, 0.4f, 0.4f, 0.4f};
    const GLfloat specular[] = {1, 1, 1, 1};
    const GLfloat ambientDiffuse[] = {0.15f, 0.15f, 0.15f, 0.15f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, ambientDiffuse);

    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);

    LoadTextures(report);
    BuildModelLists();
    // AdvanceFrameClock measures from LastTick, so the first interval starts after the loading
    // above.
    Scene.LastTick = NowTick();
}

void BuildModelLists() {
    glNewList(kWrapperList, GL_COMPILE);
    // The metal list has no scale of its own, so it must be called after this one inside the same
    // matrix push, or the metal parts come out at a twentieth of their size.
    glScalef(20, 20, 20);
    glBegin(GL_TRIANGLES);
    for (const auto& t : WrapperTriangles) {
        // Each row holds three vertex indices, then three normal indices, then three texture
        // coordinate indices, one per corner.
        for (int c = 0; c < 3; ++c) {
            const float* n = WrapperNormals[t[3 + c]];
            // The scale of 20 shrinks transformed normals to a twentieth, and GL_NORMALIZE is not
            // enabled, so the factor here brings them back to unit length for the lighting.
            glNormal3f(n[0] * 20, n[1] * 20, n[2] * 20);
            glTexCoord2fv(WrapperTexCoords[t[6 + c]]);
            // glVertex emits the corner with the current normal and texture coordinate, so it
            // comes last.
            glVertex3fv(WrapperVertices[t[c]]);
        }
    }
    glEnd();
    glEndList();

    glNewList(kMetalList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const auto& t : MetalTriangles) {
        for (int c = 0; c < 3; ++c) {
            const float* n = MetalNormals[t[3 + c]];
            glNormal3f(n[0] * 20, n[1] * 20, n[2] * 20);
            glVertex3fv(MetalVertices[t[c]]);
        }
    }
    glEnd();
    glEndList();
}

void ResizeScene(std::int32_t width, std::int32_t height) {
    // The aspect ratio below divides by the height.
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 10.0);
    // The draw functions load the identity without choosing a matrix mode, so modelview must stay
    // selected.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void DrawModel() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glPushMatrix();
    // OpenGL applies the last call first: the model turns about its own origin and is then moved
    // away from the camera.
    glTranslatef(0, 0, -1.5f);
    glRotatef(90, 0, 2, 0);
    glRotatef(Scene.SpinAngle, 1, 0, 0);
    glRotatef(Scene.SpinAngle, 0, 0.5f, 0);
    glRotatef(Scene.SpinAngle, 0, 0, 2);
    // The wrapper uses its stored texture coordinates. The metal list has none, so generation is
    // switched back on before it.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, Scene.BatteryTexture);
    glColor3f(0.7f, 0.7f, 0.7f);
    glCallList(kWrapperList);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, Scene.MetalTexture);
    glColor3f(0.55f, 0.55f, 0.55f);
    glCallList(kMetalList);
    glPopMatrix();
}

void ClassicFrame(RenderSessionHost& host, bool gl) {
    if (gl) {
        DrawModel();
    }
    // In degrees: a previous frame of 50 ms turns the model by 2.
    Scene.SpinAngle = static_cast<float>(Scene.SpinAngle + Scene.FrameTime / 25.0);
    auto& counters = session::SessionCounters();
    const std::uint32_t frames = counters.framesRendered.fetch_add(1) + 1;
    AdvanceFrameClock(Scene, NowTick());

    if (gl) {
        DrawOverlayText(5, RenderHeight - 15, ElapsedLine(host.Texts(), host.SessionTime()));
        DrawOverlayText(5, RenderHeight - 30, Scene.TotalTimeText);
        DrawOverlayText(5, 50, "WORK DONE :");
        DrawOverlayText(5, 35, "CPU : " + std::to_string(counters.cpuWork.load()));
        DrawOverlayText(5, 20, "HDD : " + std::to_string(counters.diskWork.load()));
        DrawOverlayText(5, 5, "GPU : " + std::to_string(frames));
        // The charges sit in the lower right corner, battery 1 rightmost. A
        // text that would run past the window's edge from its usual place
        // (26 and 53 pixels from the edge) moves left until it fits.
        std::int32_t right = RenderWidth - 4;
        const std::int32_t places[2] = {RenderWidth - 26, RenderWidth - 53};
        for (int battery = 1; battery <= 2; ++battery) {
            if (const auto charge = host.BatteryCharge(battery)) {
                const std::string text = PercentText(*charge);
                const std::int32_t width = OverlayTextWidth(text);
                // With a width of 640 and texts 30 pixels wide, battery 1 goes to min(614, 606) =
                // 606, the limit becomes 598, and battery 2 goes to min(587, 568) = 568. A battery
                // without a charge leaves the limit alone.
                const std::int32_t x = std::min(places[battery - 1], right - width);
                DrawOverlayText(x, 5, text);
                right = x - 8;
            }
        }
    }

    const std::uint32_t now = NowTick();
    if (now - Scene.EstimateTick > 10000) {
        Scene.EstimateTick = now;
        std::int32_t total = -1;
        if (KT_CalculateResultTime(host.SessionTime(), &total) != 0) {
            // TotalTimeLine shows a negative total as unknown, so a failed call must not leave
            // another value here.
            total = -1;
        }
        Scene.TotalTimeText = TotalTimeLine(host.Texts(), total);
        // A frame that ran after the session ended must not write a record.
        if (host.Benchmarking()) {
            host.SaveRecordNow();
        }
    }
}

void DrawTestModels() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(3.0f, 0, -3.5f);
    for (int i = 0; i <= 10; ++i) {
        // Clearing depth for each model paints it over the earlier ones, whatever their distance.
        glClear(GL_DEPTH_BUFFER_BIT);
        // Outside the push, so the steps add up: x runs from 2.5 for the first model to -2.5 for
        // the eleventh.
        glTranslatef(-0.5f, 0, 0.05f);
        glPushMatrix();
        glTranslatef(0, 0, -1.5f);
        glRotatef(90, 0, 2, 0);
        glRotatef(Scene.SpinAngle, 1, 0, 0);
        glRotatef(Scene.SpinAngle, 0, 0.5f, 0);
        glRotatef(static_cast<float>(i) * Scene.SpinAngle, 0, 0, 1);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glBindTexture(GL_TEXTURE_2D, Scene.BatteryTexture);
        // The colour runs from (0, 0.7, 0.7) to about (0.71, -0.01, -0.01).
        const float k = static_cast<float>(i) / 14.0f;
        glColor3f(k, 0.7f - k, 0.7f - k);
        glCallList(kWrapperList);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glBindTexture(GL_TEXTURE_2D, Scene.MetalTexture);
        glColor3f(0.55f, 0.55f, 0.55f);
        glCallList(kMetalList);
        glPopMatrix();
    }
}

void ThroughputFrame(bool gl) {
    if (gl) {
        DrawTestModels();
    }
    Scene.SpinAngle = static_cast<float>(Scene.SpinAngle + Scene.FrameTime / 50.0);
    // Comes after the turn, which uses the previous interval. The interval counted here runs from
    // one clock reading to the next, so it also covers the previous frame's overlay and whatever
    // followed it.
    CountTestFrame(Throughput, AdvanceFrameClock(Scene, NowTick()));
    if (gl) {
        DrawOverlayText(5, RenderHeight - 15, "FPS : " + OptionalDecimalText(Throughput.TestFPS));
        DrawOverlayText(5, RenderHeight - 30,
                        "Poly/S : " + OptionalIntegerText(Throughput.TestPolyPerSec));
    }
}

} // namespace kt::render
