{0,0,0}
{255,100,50}
%c
SetActiveLayer(2);
AddRect(10,10,50,50,14);
Resize(640,480,1,1);
