/* a comment
*/
// remark
CanvasSize({0,0,800,600});
AddMask("mask.sel",14);
CreateNewImage("a)b",1,2,3,4,{255,0,0});

